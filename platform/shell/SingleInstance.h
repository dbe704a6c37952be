#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running instance per user. The first process to claim the socket listens on it; a later
// one finds it answering, asks the running instance to come forward and should then exit.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` empty: $XDG_RUNTIME_DIR/jotmark-notes/instance.socket, or a private folder
    // under the temporary folder when there is no runtime folder.
    explicit SingleInstance(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Primary,     // this process listens; activationRequested() tells of later launches
        HandedOver,  // another instance runs and has been asked to come forward
        Unavailable, // the socket could not be made; the process runs on its own
    };
    Claim claim();

    QString socketPath() const { return m_path; }

signals:
    // A later launch asked this instance to come forward.
    void activationRequested();

private:
    bool askRunningInstance();
    void acceptConnections();

    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
};
