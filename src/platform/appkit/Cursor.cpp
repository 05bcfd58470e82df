/*
 * Hands out the standard cursors, each made once on first request and then kept, and sets or
 * clears the application-wide override cursor. Every operation first checks that a QGuiApplication
 * exists and otherwise answers null or does nothing.
 */
#include "platform/appkit/Cursor.h"

#include <QGuiApplication>

namespace appkit {

namespace {
bool canMakeCursors() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

// A request made before the graphical application exists answers null and leaves the slot empty,
// so a later request can still make the cursor.
const QCursor *standard(Qt::CursorShape shape, const QCursor *&slot)
{
    // Made at the first request that can make one, then kept.
    if (!slot && canMakeCursors())
        slot = new QCursor(shape);
    return slot;
}
} // namespace

const QCursor *Cursor::arrowCursor()
{
    static const QCursor *c = nullptr;
    return standard(Qt::ArrowCursor, c);
}

const QCursor *Cursor::waitCursor()
{
    static const QCursor *c = nullptr;
    return standard(Qt::WaitCursor, c);
}

void Cursor::set(const QCursor &cursor)
{
    if (!canMakeCursors())
        return;
    // Replaces the top override instead of pushing another, so repeated calls leave a single level
    // for restoreDefault to pop.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
}

void Cursor::restoreDefault()
{
    if (!canMakeCursors())
        return;
    // Pops every override level, however many were pushed.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

const QCursor *Cursor::current() { return canMakeCursors() ? QGuiApplication::overrideCursor() : nullptr; }

} // namespace appkit
