#pragma once
// What a display group's data source offers the screens: its editing context.
namespace eo {

class EOEditingContext;

class EODataSource {
public:
    virtual ~EODataSource() = default;
    virtual EOEditingContext *editingContext() const = 0;
};

} // namespace eo
