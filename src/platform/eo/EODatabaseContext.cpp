/*
 * Keeps one database context per model in a process-wide registry and builds it on first request.
 * Its adaptor is chosen from the model's connection dictionary. The context hands out its
 * adaptor's context and a channel made on first use. The data source ties an entity of an editing
 * context to a fetch specification and fetches through that editing context.
 */
#include "platform/eo/EODatabaseContext.h"

#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/foundation/Exception.h"

#include <QHash>

namespace eo {

namespace {
QHash<const EOModel *, EODatabaseContext *> &registry()
{
    // Never destroyed: models still unregister themselves from it while the program exits.
    static auto *r = new QHash<const EOModel *, EODatabaseContext *>;
    return *r;
}
} // namespace

namespace detail {
// Takes the model's context out of the registry and deletes it. For a model with no context, take
// gives null and nothing is deleted.
void forgetDatabaseContextsOfModel(const EOModel *model) { delete registry().take(model); }
} // namespace detail

// One model serves both engines: a dictionary that names a PostgreSQL database chooses that
// engine over the model's adaptor.
EODatabaseContext::EODatabaseContext(EOModel *model) : m_model(model)
{
    const QVariantMap &dictionary = model->connectionDictionary();
    // When dictionaryNamesPostgreSQL accepts the dictionary, the PostgreSQL adaptor is used
    // whatever adaptorName the model gives.
    m_adaptor = EOAdaptor::adaptorWithName(dictionaryNamesPostgreSQL(dictionary) ? QStringLiteral("PostgreSQL")
                                                                                 : model->adaptorName());
    m_adaptor->setConnectionDictionary(dictionary);
}

EODatabaseContext::~EODatabaseContext() = default;

EODatabaseContext *EODatabaseContext::registeredDatabaseContextForModel(EOModel *model, EOEditingContext *)
{
    if (!model)
        throw foundation::Exception(foundation::kInvalidArgumentException,
                                    QStringLiteral("Aucun modèle pour le contexte de base de données"));
    // operator[] inserts a null slot for a new model, which the next line fills. A model therefore
    // has one context for as long as it stays registered, and the editing context argument plays
    // no part.
    EODatabaseContext *&slot = registry()[model];
    if (!slot)
        slot = new EODatabaseContext(model);
    return slot;
}

EOAdaptorContext *EODatabaseContext::adaptorContext() const { return m_adaptor->adaptorContext(); }

EODatabaseChannel *EODatabaseContext::availableChannel()
{
    if (!m_channel)
        m_channel = std::make_unique<EODatabaseChannel>(this);
    return m_channel.get();
}

EOAdaptorChannel *EODatabaseChannel::adaptorChannel() const { return m_context->adaptorContext()->adaptorChannel(); }

EODatabaseDataSource::EODatabaseDataSource(EOEditingContext *editingContext, const QString &entityName)
    : m_editingContext(editingContext), m_entity(editingContext ? editingContext->entityNamed(entityName) : nullptr)
{
    // An unknown entity name or a null editing context throws before the object exists, so
    // afterwards neither m_entity nor m_editingContext is null.
    if (!m_entity)
        throw foundation::Exception(foundation::kInvalidArgumentException,
                                    QStringLiteral("Entité inconnue : %1").arg(entityName));
    m_fetchSpecification.setEntityName(entityName);
}

EOArray EODatabaseDataSource::fetchObjects()
{
    return m_editingContext->objectsWithFetchSpecification(m_fetchSpecification);
}

} // namespace eo
