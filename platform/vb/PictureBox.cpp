/*
 * Implements a drawing surface that keeps a backing QImage and a display list of DrawOp records.
 * Each drawing call appends one op, moves the current point, renders just that op onto the image
 * and schedules a repaint; paintEvent only copies the image. Redraw rebuilds the image from the
 * list after Cls, a BackColor change and every resize, so ops are replayed with the scale,
 * DrawWidth and BackColor current at that moment. ToPixel maps user coordinates through the four
 * scale fields.
 */
#include "platform/vb/PictureBox.h"

#include <QPainter>
#include <cmath>

#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"

namespace vb {

VbPictureBox::VbPictureBox(VbForm* form, const QString& name, int index)
    : QWidget(form), ControlBase(form, index), backColor_(vbButtonFace) {
    setObjectName(name);
    // The image starts at the widget's 100 by 100 pixels, and ScaleReset makes the scale match
    // them.
    resize(100, 100);
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(ToQColor(backColor_));
    ScaleReset();
}

void VbPictureBox::Scale(double x1, double y1, double x2, double y2) {
    Touch();
    // userScale_ makes later resizes keep this range. Scale(0, 10, 10, 0) gives ScaleHeight -10,
    // so y grows upward.
    userScale_ = true;
    scaleLeft_ = x1;
    scaleTop_ = y1;
    scaleWidth_ = x2 - x1;
    scaleHeight_ = y2 - y1;
}

void VbPictureBox::ScaleReset() {
    userScale_ = false;
    scaleLeft_ = 0;
    scaleTop_ = 0;
    scaleWidth_ = width();
    scaleHeight_ = height();
}

QPointF VbPictureBox::ToPixel(double x, double y) const {
    // A zero extent counts as 1 to avoid dividing by zero; with ScaleLeft 0, ScaleWidth 10 and 200
    // pixels, x = 2.5 maps to 50.
    const double sw = scaleWidth_ == 0 ? 1 : scaleWidth_;
    const double sh = scaleHeight_ == 0 ? 1 : scaleHeight_;
    return QPointF((x - scaleLeft_) / sw * width(), (y - scaleTop_) / sh * height());
}

void VbPictureBox::Cls() {
    Touch();
    ops_.clear();
    // The list restarts with one Clear op, so any replay begins by filling with BackColor.
    ops_.push_back(DrawOp{DrawOp::Clear});
    currentX_ = scaleLeft_;
    currentY_ = scaleTop_;
    Redraw();
}

void VbPictureBox::Line(double x1, double y1, double x2, double y2, int32_t color) {
    Touch();
    DrawOp op{DrawOp::Line};
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2, op.color = color;
    ops_.push_back(op);
    currentX_ = x2;
    currentY_ = y2;
    QPainter p(&image_);
    Render(op, p);
    update();
}

void VbPictureBox::LineTo(double x2, double y2, int32_t color) {
    Line(currentX_, currentY_, x2, y2, color);
}

void VbPictureBox::BoxLine(double x1, double y1, double x2, double y2, int32_t color, bool fill) {
    Touch();
    DrawOp op{DrawOp::Box};
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2, op.color = color, op.filled = fill;
    op.fillColor = color;
    // Hatching applies only to unfilled boxes; a filled box stays solid in its line colour
    // whatever FillStyle is.
    if (!fill && fillStyle_ == vbDownwardDiagonal) {
        op.filled = op.hatched = true;
        op.fillColor = fillColor_;
    }
    ops_.push_back(op);
    currentX_ = x2;
    currentY_ = y2;
    QPainter p(&image_);
    Render(op, p);
    update();
}

void VbPictureBox::Circle(double x, double y, double radius, int32_t color) {
    Touch();
    DrawOp op{DrawOp::Circle};
    op.x1 = x, op.y1 = y, op.radius = radius, op.color = color;
    // Only the solid style fills circles; the diagonal style leaves them unfilled.
    op.filled = fillStyle_ == vbFSSolid;
    op.fillColor = fillColor_;
    ops_.push_back(op);
    currentX_ = x;
    currentY_ = y;
    QPainter p(&image_);
    Render(op, p);
    update();
}

void VbPictureBox::PSet(double x, double y, int32_t color) {
    Touch();
    DrawOp op{DrawOp::PSet};
    op.x1 = x, op.y1 = y, op.color = color;
    ops_.push_back(op);
    currentX_ = x;
    currentY_ = y;
    QPainter p(&image_);
    Render(op, p);
    update();
}

void VbPictureBox::Print(const QString& text) {
    Touch();
    DrawOp op{DrawOp::Print};
    op.x1 = currentX_, op.y1 = currentY_, op.color = foreColor_, op.text = text;
    ops_.push_back(op);
    QPainter p(&image_);
    Render(op, p);
    // The next Print goes to the start of the next line.
    const double lineHeight = fontMetrics().height() * (scaleHeight_ / std::max(1, height()));
    currentX_ = scaleLeft_;
    currentY_ += lineHeight;
    update();
}

void VbPictureBox::Render(const DrawOp& op, QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ToQColor(op.color));
    // Each op is drawn with the current drawWidth_, not a width stored with it.
    pen.setWidth(drawWidth_);
    p.setPen(pen);
    switch (op.kind) {
        case DrawOp::Clear:
            p.fillRect(image_.rect(), ToQColor(backColor_));
            break;
        case DrawOp::Line:
            p.drawLine(ToPixel(op.x1, op.y1), ToPixel(op.x2, op.y2));
            break;
        case DrawOp::Box: {
            QRectF r(ToPixel(op.x1, op.y1), ToPixel(op.x2, op.y2));
            if (op.filled)
                p.fillRect(r.normalized(), op.hatched
                                               ? QBrush(ToQColor(op.fillColor), Qt::FDiagPattern)
                                               : QBrush(ToQColor(op.fillColor)));
            p.drawRect(r.normalized());
            break;
        }
        case DrawOp::Circle: {
            const QPointF c = ToPixel(op.x1, op.y1);
            const double sw = scaleWidth_ == 0 ? 1 : scaleWidth_;
            // The radius uses the x scale only, so circles stay round when x and y scales differ;
            // fabs covers negative scale widths.
            const double rpx = std::fabs(op.radius / sw * width());
            p.setBrush(op.filled ? QBrush(ToQColor(op.fillColor)) : Qt::NoBrush);
            p.drawEllipse(c, rpx, rpx);
            break;
        }
        case DrawOp::PSet:
            p.drawPoint(ToPixel(op.x1, op.y1));
            break;
        case DrawOp::Print:
            // drawText takes a baseline, so the ascent is added to put the text's top at the
            // current point.
            p.drawText(ToPixel(op.x1, op.y1) + QPointF(0, fontMetrics().ascent()), op.text);
            break;
    }
}

void VbPictureBox::Redraw() {
    // The image is reallocated, at least 1 by 1, only when its size differs from the widget's.
    if (image_.size() != size())
        image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(ToQColor(backColor_));
    QPainter p(&image_);
    for (const DrawOp& op : ops_) Render(op, p);
    update();
}

void VbPictureBox::SetForeColor(int32_t c) {
    Touch();
    foreColor_ = c;
}
void VbPictureBox::SetBackColor(int32_t c) {
    Touch();
    backColor_ = c;
    Redraw();
}
void VbPictureBox::SetFillColor(int32_t c) {
    Touch();
    fillColor_ = c;
}
void VbPictureBox::SetFillStyle(int style) {
    Touch();
    fillStyle_ = style;
}

double VbPictureBox::Width() const {
    return TwipsWidth(this);
}
double VbPictureBox::Height() const {
    return TwipsHeight(this);
}

void VbPictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void VbPictureBox::resizeEvent(QResizeEvent*) {
    // Without a user scale the scale tracks the pixel size; with one, the same user range
    // stretches over the new size.
    if (!userScale_) {
        scaleWidth_ = width();
        scaleHeight_ = height();
    }
    Redraw();
}

}  // namespace vb
