// A stand-in for the suite's module programs: it reads the login hand-off
// that the launcher left in the settings store and shows it.
//
//   keldan-module           shows the values in a small window
//   keldan-module --print   writes them to standard output, one
//                           "Key=value" line each, and exits

#include "data/settings.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

struct Entry {
    const char* section;
    const char* key;
    const char* label;
};

// In the order of the hand-off, the system last.
const Entry kEntries[] = {
    {keldan::settings::kLogin, "CompCD", "회사"},      {keldan::settings::kLogin, "LoginID", "사용자"},
    {keldan::settings::kLogin, "LoginName", "성명"},   {keldan::settings::kLogin, "LoginDept", "부서"},
    {keldan::settings::kLogin, "SysMag", "관리자"},    {keldan::settings::kLogin, "ConnDate", "접속일"},
    {keldan::settings::kDbInfo, "ExePath", "시스템"},
};

QString valueOf(const Entry& e)
{
    return keldan::settings::GetSetting(QLatin1String(e.section), QLatin1String(e.key), QString());
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print") == 0) {
            for (const Entry& e : kEntries)
                std::printf("%s=%s\n", e.key, valueOf(e).toUtf8().constData());
            return 0;
        }
    }

    QApplication app(argc, argv);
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
