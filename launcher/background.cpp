#include "launcher/background.h"

#include "manage/fonts.h"
#include "manage/units.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace keldan {

BackgroundPicture::BackgroundPicture(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();

    // Sky: deep navy into teal.
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(12, 34, 72));
    sky.setColorAt(0.62, QColor(28, 96, 128));
    sky.setColorAt(1.0, QColor(222, 232, 238));
    p.fillRect(r, sky);

    // Soft light behind the title.
    QRadialGradient glow(QPointF(r.width() * 0.28, r.height() * 0.22), r.width() * 0.55);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(r, glow);

    // Hills in three tones.
    const qreal h = r.height();
    const qreal w = r.width();
    auto hill = [&](qreal base, qreal amp, qreal phase, const QColor& c) {
        QPainterPath path;
        path.moveTo(0, h);
        path.lineTo(0, base);
        for (int i = 0; i <= 40; ++i) {
            const qreal x = w * i / 40.0;
            const qreal y = base - amp * std::sin((i / 40.0) * 3.1416 * 1.6 + phase);
            path.lineTo(x, y);
        }
        path.lineTo(w, h);
        path.closeSubpath();
        p.fillPath(path, c);
    };
    hill(h * 0.60, h * 0.05, 0.4, QColor(52, 120, 140, 180));
    hill(h * 0.66, h * 0.04, 2.1, QColor(90, 150, 160, 200));

    // The panel on which the login fields stand.
    const QRectF panel(twips(4650), twips(6050), twips(4800), twips(2150));
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.setBrush(QColor(250, 250, 252, 235));
    p.drawRoundedRect(panel, 8, 8);

    // Title.
    p.setPen(QColor(255, 255, 255));
    QFont title = uiFont(QStringLiteral("바탕체"), 30, true);
    p.setFont(title);
    p.drawText(QRectF(twips(600), twips(1000), w - twips(1200), twips(900)), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("KELDAN ERP"));
    p.setFont(uiFont(QStringLiteral("돋움"), 14, true));
    p.setPen(QColor(210, 230, 240));
    p.drawText(QRectF(twips(620), twips(1900), w - twips(1200), twips(500)), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("통합 업무 시스템 · 사용자 로그인"));

    // A thin rule under the title.
    p.setPen(QPen(QColor(255, 160, 40), 2));
    p.drawLine(QPointF(twips(620), twips(2500)), QPointF(twips(4300), twips(2500)));
}

QPixmap decorationPicture(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, QColor(255, 255, 255, 230));
    g.setColorAt(1.0, QColor(225, 236, 244, 230));
    p.setBrush(g);
    p.setPen(QPen(QColor(28, 96, 128), 1));
    p.drawRoundedRect(r, 6, 6);

    // Four squares: the modules of the suite.
    const qreal s = size.height() * 0.26;
    const QColor tones[] = {QColor(12, 34, 72), QColor(28, 96, 128), QColor(255, 128, 0), QColor(90, 150, 160)};
    for (int i = 0; i < 4; ++i) {
        const qreal x = size.height() * 0.25 + (i % 2) * (s + 3);
        const qreal y = size.height() * 0.20 + (i / 2) * (s + 3);
        p.fillRect(QRectF(x, y, s, s), tones[i]);
    }
    p.setPen(QColor(12, 34, 72));
    p.setFont(uiFont(QStringLiteral("돋움"), 10, true));
    const qreal textLeft = size.height() * 0.25 + 2 * s + 14;
    p.drawText(QRectF(textLeft, 0, size.width() - textLeft - 6, size.height() * 0.55), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("회계 · 인사 · 영업 · 생산"));
    p.setPen(QColor(90, 100, 110));
    p.setFont(uiFont(QStringLiteral("돋움"), 8));
    p.drawText(QRectF(textLeft, size.height() * 0.55, size.width() - textLeft - 6, size.height() * 0.4),
               Qt::AlignLeft | Qt::AlignTop, QStringLiteral("하나의 계정으로 모든 시스템을"));
    return pm;
}

QPixmap passwordImage()
{
    QPixmap pm(39, 39);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A padlock with a key hole.
    p.setPen(QPen(QColor(90, 90, 100), 3));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(11, 4, 17, 18), 0, 180 * 16);
    p.drawLine(QPointF(11, 13), QPointF(11, 18));
    p.drawLine(QPointF(28, 13), QPointF(28, 18));
    QLinearGradient body(0, 17, 0, 36);
    body.setColorAt(0, QColor(255, 196, 60));
    body.setColorAt(1, QColor(220, 140, 20));
    p.setPen(QPen(QColor(150, 90, 10), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6, 17, 27, 19), 3, 3);
    p.setBrush(QColor(70, 50, 20));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(19.5, 24.5), 2.8, 2.8);
    p.drawRect(QRectF(18.5, 25, 2, 6));
    return pm;
}

} // namespace keldan
