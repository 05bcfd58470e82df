#include "toolkit/WaitCursor.h"

#include "platform/appkit/Cursor.h"

void StartWaitCursor()
{
    if (const QCursor *wait = appkit::Cursor::waitCursor())
        appkit::Cursor::set(*wait);
}

void StopWaitCursor()
{
    // Removing the application-wide cursor gives every window its own (arrow) cursor back.
    if (appkit::Cursor::arrowCursor())
        appkit::Cursor::restoreDefault();
}
