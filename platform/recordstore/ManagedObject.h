#pragma once

#include "platform/recordstore/ManagedObjectID.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantHash>

class EntityDescription;
class ManagedObjectContext;

// One record of a context. Values are read by key and loaded from the store on first use
// (a fetched record is a fault until then). Writes go through the context, which tracks them
// for saving, rollback and undo. Records belong to their context and live as long as it; a
// deleted or rolled-back record stays a valid object that no fetch returns any more.
class ManagedObject : public QObject {
    Q_OBJECT
public:
    ManagedObject();
    ~ManagedObject() override;

    const EntityDescription &entity() const { return *m_entity; }
    QString entityName() const;
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    ManagedObjectID objectID() const;

    // Attributes give their value (an invalid QVariant for none); a to-one relationship gives
    // a ManagedObject* (null for none); a to-many one a QList<ManagedObject*>. An unknown key
    // gives an invalid QVariant and a log line.
    QVariant valueForKey(const QString &key) const;
    // Sets an attribute (converted to its stored type; an invalid QVariant clears it) or a
    // to-one relationship (a ManagedObject* of the destination entity, or null). To-many
    // relationships follow their inverse and cannot be set. Emits valueChanged on a change.
    void setValue(const QVariant &value, const QString &key);

    ManagedObject *relatedObject(const QString &key) const;
    void setRelatedObject(ManagedObject *object, const QString &key);
    QList<ManagedObject *> relatedObjects(const QString &key) const;

    bool isInserted() const { return m_state == State::Inserted; }
    bool isDeleted() const { return m_deleted; }
    bool isUpdated() const;
    bool isFault() const { return m_fault; }
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }
    // The attributes and to-one relationships changed since the last save, with their values.
    QVariantHash changedValues() const;

signals:
    // A stored value changed: through a setter, undo, rollback or a merged import.
    void valueChanged(const QString &key);

private:
    friend class ManagedObjectContext;
    friend class ContextEngine;

    enum class State { Detached, Inserted, Registered, Gone };

    const EntityDescription *m_entity = nullptr;
    ManagedObjectContext *m_context = nullptr;
    State m_state = State::Detached;
    bool m_fault = false;
    bool m_deleted = false;
    qint64 m_key = 0;          // store key once saved
    qint64 m_temporaryKey = 0; // order of insertion, for unsaved records
    // Values by property index: attributes, then to-one relationships (as ManagedObject*).
    QList<QVariant> m_values;
    // Values as last saved or loaded, by property index; empty while unchanged.
    QList<QVariant> m_committed;
    // One bit per property index: a value stored separately that is not loaded yet.
    quint64 m_unloaded = 0;
};

Q_DECLARE_METATYPE(QList<ManagedObject *>)
