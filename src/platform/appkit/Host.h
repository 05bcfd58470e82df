#pragma once
// The workstation and its user, as the application reports them.
#include <QString>

namespace appkit {

class Host {
public:
    static Host currentHost();
    QString name() const { return m_name; }

private:
    QString m_name;
};

// The operating-system login of the user running the program.
QString NSUserName();

} // namespace appkit
