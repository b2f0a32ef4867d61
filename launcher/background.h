#pragma once
// The artwork of the main window (launcher/artwork): the background picture
// on which the login panel stands, the decoration beside the panel and the
// password-change image.

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace keldan {

class BackgroundPicture : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

QPixmap decorationPicture(const QSize& size);

// The 39 x 39 pixel image of the password-change entry.
QPixmap passwordImage();

} // namespace keldan
