#pragma once
// The standard cursors. A cursor can only be made where there is a graphical application;
// elsewhere the class operations answer null.
#include <QCursor>

namespace appkit {

class Cursor {
public:
    static const QCursor *arrowCursor();
    static const QCursor *waitCursor();
    // Makes `cursor` the application's current cursor (over every window).
    static void set(const QCursor &cursor);
    // Gives every window its own cursor back.
    static void restoreDefault();
    // The cursor set over every window (null: the windows' own cursors).
    static const QCursor *current();
};

} // namespace appkit
