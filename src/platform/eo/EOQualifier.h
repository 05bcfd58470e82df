#pragma once
// A condition over records: evaluated in memory, printed, and turned into SQL by the
// adaptor. Concrete qualifiers and the format parser live beside this header.
#include "platform/eo/EOKeyValueCoding.h"

#include <QString>
#include <memory>

namespace eo {

class EOQualifier {
public:
    virtual ~EOQualifier() = default;
    virtual bool evaluateWithObject(const EOEnterpriseObject &object) const = 0;
    // The textual description, in the qualifier format language.
    virtual QString description() const = 0;
};

using EOQualifierPtr = std::shared_ptr<const EOQualifier>;

} // namespace eo
