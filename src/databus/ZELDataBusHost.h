#pragma once
// What the data bus asks of the application it serves: the main window whose title shows
// the waiting message, and the application's title put back after the fetch. The
// application object implements it; without one, no title is touched.
#include <QString>

namespace appkit {
class Window;
}

class ZELDataBusHost {
public:
    virtual ~ZELDataBusHost() = default;
    virtual appkit::Window *superWindow() const = 0;
    virtual QString superTitle() const = 0;
};
