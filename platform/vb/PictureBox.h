#pragma once
// A picture box with the drawing calls the plots use. It draws into an image (what the
// window shows) and keeps a list of what it drew, which tests read instead of pixels.
// Coordinates are in the user scale set by Scale(); without one, in pixels.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/vb/Controls.h"

namespace vb {

enum FillStyle { vbFSSolid = 0, vbFSTransparent = 1, vbDownwardDiagonal = 5 };

struct DrawOp {
    enum Kind { Clear, Line, Box, Circle, PSet, Print } kind;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Line/Box: two points; Circle/PSet: x1,y1
    double radius = 0;                      // Circle, in user x units
    int32_t color = 0;                      // draw colour (ForeColor or given)
    bool filled = false;                    // Circle or Box with fill
    int32_t fillColor = 0;
    bool hatched = false;  // Box: filled with downward diagonal lines instead of solid
    QString text;          // Print
};

class VbPictureBox : public QWidget, public ControlBase {
    Q_OBJECT
  public:
    VbPictureBox(VbForm* form, const QString& name, int index = -1);

    // Scale (x1, y1)-(x2, y2): the top-left corner is (x1, y1), the bottom-right (x2, y2).
    void Scale(double x1, double y1, double x2, double y2);
    // Scale without arguments: back to pixels.
    void ScaleReset();
    double ScaleLeft() const { return scaleLeft_; }
    double ScaleTop() const { return scaleTop_; }
    double ScaleWidth() const { return scaleWidth_; }
    double ScaleHeight() const { return scaleHeight_; }

    // Cls: fills with BackColor, empties the display list, current point to (ScaleLeft, ScaleTop).
    void Cls();
    // Line (x1, y1)-(x2, y2), colour; the current point becomes (x2, y2).
    void Line(double x1, double y1, double x2, double y2, int32_t color);
    void Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, foreColor_); }
    // Line -(x2, y2): from the current point.
    void LineTo(double x2, double y2, int32_t color);
    void LineTo(double x2, double y2) { LineTo(x2, y2, foreColor_); }
    // Line (x1, y1)-(x2, y2), colour, B[F]: a box, filled with its own colour when fill;
    // without fill, a FillStyle of downward diagonals hatches it in FillColor.
    void BoxLine(double x1, double y1, double x2, double y2, int32_t color, bool fill);
    // Circle (x, y), radius (in x units), colour; filled with FillColor unless FillStyle is
    // transparent. The current point becomes (x, y).
    void Circle(double x, double y, double radius, int32_t color);
    void Circle(double x, double y, double radius) { Circle(x, y, radius, foreColor_); }
    void PSet(double x, double y, int32_t color);
    // Print: text at the current point in ForeColor.
    void Print(const QString& text);

    int32_t ForeColor() const { return foreColor_; }
    void SetForeColor(int32_t c);
    int32_t BackColor() const { return backColor_; }
    void SetBackColor(int32_t c);
    int32_t FillColor() const { return fillColor_; }
    void SetFillColor(int32_t c);
    int FillStyle() const { return fillStyle_; }
    void SetFillStyle(int style);
    double CurrentX() const { return currentX_; }
    double CurrentY() const { return currentY_; }
    void SetCurrentX(double x) { currentX_ = x; }
    void SetCurrentY(double y) { currentY_ = y; }
    int DrawWidth() const { return drawWidth_; }
    void SetDrawWidth(int w) { drawWidth_ = w < 1 ? 1 : w; }
    bool AutoRedraw() const { return true; }

    // Size in twips.
    double Width() const;
    double Height() const;

    const QImage& Image() const { return image_; }
    const std::vector<DrawOp>& DisplayList() const { return ops_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    QPointF ToPixel(double x, double y) const;
    void Redraw();
    void Render(const DrawOp& op, class QPainter& p) const;

    QImage image_;
    std::vector<DrawOp> ops_;
    double scaleLeft_ = 0, scaleTop_ = 0, scaleWidth_ = 1, scaleHeight_ = 1;
    bool userScale_ = false;
    double currentX_ = 0, currentY_ = 0;
    int32_t foreColor_ = 0;
    int32_t backColor_;
    int32_t fillColor_ = 0;
    int fillStyle_ = vbFSTransparent;
    int drawWidth_ = 1;
};

}  // namespace vb
