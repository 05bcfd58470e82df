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

    // Parses a condition text of the qualifier format language; the placeholders %@, %d and
    // %s take the arguments in order (%@ before an operator names a key path). Raises
    // foundation::Exception on unparsable text, an unknown placeholder or missing arguments.
    // Concrete qualifiers: EOQualifiers.h.
    static std::shared_ptr<const EOQualifier> qualifierWithQualifierFormat(const QString &format,
                                                                           const QVariantList &arguments = {});
};

using EOQualifierPtr = std::shared_ptr<const EOQualifier>;

} // namespace eo
