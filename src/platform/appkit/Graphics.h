#pragma once
// Fonts and colours by the names the program's code uses. Font names are the classic
// PostScript names ("Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Times-Roman",
// "Courier"), mapped to an installed family of the same kind; sizes are in the kit's points,
// one point per device-independent pixel, as the interfaces were laid out.
#include <QColor>
#include <QFont>
#include <QString>

namespace appkit {

QFont fontWithName(const QString &name, double size);
QFont systemFontOfSize(double size);
QFont boldSystemFontOfSize(double size);

QColor colorWithCalibratedRed(double red, double green, double blue, double alpha);
QColor colorWithDeviceRed(double red, double green, double blue, double alpha);
QColor colorWithCalibratedWhite(double white, double alpha);

QColor blackColor();
QColor whiteColor();
QColor redColor();
QColor greenColor();
QColor blueColor();
QColor yellowColor();
QColor cyanColor();
QColor magentaColor();
QColor orangeColor();
QColor brownColor();
QColor purpleColor();
QColor grayColor();
QColor lightGrayColor();
QColor darkGrayColor();
QColor clearColor();
QColor controlColor();
QColor controlBackgroundColor();
QColor textBackgroundColor();
QColor selectedTextBackgroundColor();

} // namespace appkit
