// A stand-in for the suite's module programs: it reads the login hand-off
// that the launcher left in the settings store and shows it.
//
//   keldan-module           shows the values in a small window
//   keldan-module --print   writes them to standard output, one
//                           "Key=value" line each, and exits

#include "app/cli.h"
#include "data/settings.h"
#include "launcher/translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

struct Entry {
    const char* section;
    const char* key;
    const char* label;
};

// In the order of the hand-off, the system last.
const Entry kEntries[] = {
    {keldan::settings::kLogin, "CompCD", "회사"},     {keldan::settings::kLogin, "LoginID", "사용자"},
    {keldan::settings::kLogin, "LoginName", "성명"},  {keldan::settings::kLogin, "LoginDept", "부서"},
    {keldan::settings::kLogin, "SysMag", "관리자"},   {keldan::settings::kLogin, "ConnDate", "접속일"},
    {keldan::settings::kDbInfo, "ExePath", "시스템"},
};

QString valueOf(const Entry& e)
{
    return keldan::settings::GetSetting(QLatin1String(e.section), QLatin1String(e.key), QString());
}

const char kHelp[] = "Usage: keldan-module [--print | --help | --version]\n"
                     "The demo module program: shows the login hand-off that the launcher left in the\n"
                     "settings store ($XDG_CONFIG_HOME/KELDAN/KELDAN.ini, sections Login and DBinfo).\n"
                     "The launcher starts it as <system code>.exe.\n"
                     "\n"
                     "      --print    write the values to standard output, one Key=value line each, and exit\n"
                     "  -h, --help     show this help and exit\n"
                     "  -v, --version  show the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    bool print = false;
    if (const int status = keldan::cli::readArguments(argc, argv, "keldan-module", kHelp, {"--print"}, &print);
        status >= 0)
        return status;
    if (print) {
        for (const Entry& e : kEntries)
            std::printf("%s=%s\n", e.key, valueOf(e).toUtf8().constData());
        return 0;
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KELDAN_VERSION));
    keldan::installQtKorean();
    QFont font(QStringLiteral("NanumGothic"), 10);
    font.setFamilies({QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic")});
    app.setFont(font);

    QWidget window;
    // A copied module runs under its system's name (CODE.exe).
    window.setWindowTitle(QLatin1Char(' ') + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    auto* layout = new QVBoxLayout(&window);
    auto* form = new QFormLayout;
    for (const Entry& e : kEntries) {
        auto* value = new QLabel(valueOf(e));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(e.label), value);
    }
    layout->addLayout(form);
    auto* close = new QPushButton(QStringLiteral("닫기"));
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    window.resize(320, window.sizeHint().height());
    window.show();
    return app.exec();
}
