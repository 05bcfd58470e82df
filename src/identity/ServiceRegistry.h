#pragma once
// Service classes found by name at run time. The program never names a service client's
// C++ type: it asks the registry for the class registered under "KEVAClient" or
// "QXAppDockClient" and answers nothing when there is none.
#include <QString>
#include <memory>

namespace identity {

// A class object: what the registry hands out. Each kind of service adds its own class
// operations in an abstract subclass (KEVAClientClass, QXAppDockClientClass).
class ServiceClass {
public:
    virtual ~ServiceClass();
};

class ServiceRegistry {
public:
    // Registers (or replaces) the class known under this name; a null class removes it.
    static void registerClass(const QString &name, std::shared_ptr<ServiceClass> cls);
    static void removeClass(const QString &name);
    // The class registered under this name, or null.
    static std::shared_ptr<ServiceClass> classNamed(const QString &name);
    // The class under this name when it is of the kind T, else null (a stranger under a
    // known name answers like a missing class).
    template <class T>
    static std::shared_ptr<T> classNamed(const QString &name)
    {
        return std::dynamic_pointer_cast<T>(classNamed(name));
    }
    // Back to the two real clients, "KEVAClient" and "QXAppDockClient", and nothing else.
    static void restoreDefaultClasses();
};

} // namespace identity
