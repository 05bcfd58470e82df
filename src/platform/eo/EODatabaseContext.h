#pragma once
// Between the editing contexts and the adaptor: one database context per model, holding
// the model's adaptor, its context and a channel.
#include "platform/eo/EODataSource.h"
#include "platform/eo/EOFetchSpecification.h"
#include "platform/eo/EOKeyValueCoding.h"

#include <QHash>

#include <memory>
#include <vector>

namespace eo {

class EOAdaptor;
class EOAdaptorChannel;
class EOAdaptorContext;
class EODatabaseChannel;
class EOEditingContext;
class EOEntity;
class EOModel;
struct EOFetchShape;

class EODatabaseContext {
public:
    // The context registered for the model (created on first request, with an adaptor named
    // by the model and a copy of its connection dictionary). Shared by every editing context.
    static EODatabaseContext *registeredDatabaseContextForModel(EOModel *model, EOEditingContext *editingContext);
    ~EODatabaseContext();

    EOModel *model() const { return m_model; }
    EOAdaptor *adaptor() const { return m_adaptor.get(); }
    EOAdaptorContext *adaptorContext() const;
    EODatabaseChannel *availableChannel();
    // The shapes of the fetches sent so far on an entity (their joins, clauses and columns),
    // kept for the editing contexts: they follow from the model and the engine alone.
    std::vector<std::shared_ptr<const EOFetchShape>> &fetchShapes(const EOEntity *entity)
    {
        return m_fetchShapes[entity];
    }

private:
    explicit EODatabaseContext(EOModel *model);
    QHash<const EOEntity *, std::vector<std::shared_ptr<const EOFetchShape>>> m_fetchShapes;
    EOModel *m_model;
    std::unique_ptr<EOAdaptor> m_adaptor;
    std::unique_ptr<EODatabaseChannel> m_channel;
};

class EODatabaseChannel {
public:
    explicit EODatabaseChannel(EODatabaseContext *context) : m_context(context) {}
    EODatabaseContext *databaseContext() const { return m_context; }
    EOAdaptorChannel *adaptorChannel() const;

private:
    EODatabaseContext *m_context;
};

// A display group's source of records: an entity fetched into an editing context.
class EODatabaseDataSource : public EODataSource {
public:
    EODatabaseDataSource(EOEditingContext *editingContext, const QString &entityName);
    EOEditingContext *editingContext() const override { return m_editingContext; }
    EOEntity *entity() const { return m_entity; }
    const EOFetchSpecification &fetchSpecification() const { return m_fetchSpecification; }
    void setFetchSpecification(const EOFetchSpecification &fetchSpec) { m_fetchSpecification = fetchSpec; }
    EOArray fetchObjects();

private:
    EOEditingContext *m_editingContext;
    EOEntity *m_entity;
    EOFetchSpecification m_fetchSpecification;
};

} // namespace eo
