/*
 * Reports the machine's host name from QSysInfo and the login of the effective user.
 */
#include "platform/appkit/Host.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace appkit {

Host Host::currentHost()
{
    Host h;
    h.m_name = QSysInfo::machineHostName();
    return h;
}

QString NSUserName()
{
    // The effective user's password entry comes first, then USER, LOGNAME and USERNAME in that
    // order; the result is empty when none gives a name.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    for (const char *var : {"USER", "LOGNAME", "USERNAME"})
        if (const QString v = qEnvironmentVariable(var); !v.isEmpty())
            return v;
    return QString();
}

} // namespace appkit
