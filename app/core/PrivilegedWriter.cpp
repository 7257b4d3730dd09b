// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivilegedWriter.h"

#include <QFileInfo>
#include <QPointer>

#include "Authorization.h"
#include "Logging.h"
#include "PrivilegedRunner.h"

namespace ventaro {

namespace {

// Callers move the callbacks into a local vector first, so a callback that asks for another write
// of the same key fills the key's new list, not the one being walked.
void tell(std::vector<PrivilegedWriter::Done>& everyone, PrivilegedWriter::Outcome outcome)
{
    for (PrivilegedWriter::Done& done : everyone) {
        if (done)
            done(outcome);
    }
}

} // namespace

bool PrivilegedWriter::succeeded(const PrivilegedRunner::RunResult& result)
{
    // The smc tool exits 0 also when the write failed: when the SMC refused it,
    // and when no SMC was reached (an emulator gone, a device missing). It then
    // says why, on either stream, and any such line means nothing was written.
    return result.started && result.exitStatus == 0 && result.errorLine.isEmpty();
}

PrivilegedWriter::PrivilegedWriter(PrivilegedRunner& runner, Authorization& authorization,
                                   QString toolPath, QString serviceChoice, QObject* parent)
    : QObject(parent), m_runner(runner), m_authorization(authorization),
      m_toolPath(std::move(toolPath)), m_serviceChoice(std::move(serviceChoice))
{}

QStringList PrivilegedWriter::arguments(const QString& key, const QString& value) const
{
    QStringList args;
    // "-d" is added only for a chosen SMC. With no choice, key F0Mn and value 1f40 give "-k F0Mn
    // -w 1f40".
    if (!m_serviceChoice.isEmpty())
        args << QStringLiteral("-d") << m_serviceChoice;
    args << QStringLiteral("-k") << key << QStringLiteral("-w") << value;
    return args;
}

void PrivilegedWriter::refuseWrites(const QString& reason)
{
    // This also applies to writes already queued, since write() checks the refusal again after the
    // authorization.
    m_refusal = reason;
}

void PrivilegedWriter::setKey_external(const QString& key, const QString& value, Done done)
{
    if (refusesWrites()) {
        qCWarning(lcSmc).noquote() << "not writing" << value << "to" << key << "-" << m_refusal;
        if (done)
            done(Outcome::Failed);
        return;
    }
    // A missing or non-executable tool fails at once, without queueing, so no authorization is
    // asked for.
    if (m_toolPath.isEmpty() || !QFileInfo(m_toolPath).isExecutable()) {
        qCWarning(lcSmc).noquote()
            << "cannot write" << key << "- the smc tool"
            << (m_toolPath.isEmpty() ? QStringLiteral("is missing")
                                     : m_toolPath + QStringLiteral(" is not executable"));
        if (done)
            done(Outcome::Failed);
        return;
    }
    // operator[] creates the key's queue on first use; entries are never removed.
    KeyQueue& queue = m_keys[key];
    // The same value asked for again keeps its callers: theirs is written.
    std::vector<Done> superseded;
    // A different value displaces the pending one, and its callers are set aside to hear
    // Superseded. The same value only gains another caller, so two requests for 1f40 share one
    // outcome.
    if (queue.pending && *queue.pending != value) {
        qCDebug(lcSmc).noquote() << value << "replaces" << *queue.pending << "waiting for" << key;
        superseded.swap(queue.pendingDone);
    }
    queue.pending = value;
    queue.pendingDone.push_back(std::move(done));
    // Told once the queue holds the newer value, which they may look at.
    tell(superseded, Outcome::Superseded);
    // Work starts only if the key is idle; otherwise the running write calls next() when it ends.
    next(key);
}

void PrivilegedWriter::next(const QString& key)
{
    KeyQueue& queue = m_keys[key];
    // This keeps at most one authorization request or tool run per key at a time.
    if (queue.busy || !queue.pending)
        return;
    queue.busy = true;
    // The authorization may outlive this writer at the end of the application.
    const QPointer<PrivilegedWriter> self(this);
    m_authorization.whenAuthorized(
        [self, key](const QByteArray& password) {
            if (self)
                self->write(key, password);
        },
        [self, key] {
            if (self)
                self->drop(key);
        });
}

void PrivilegedWriter::write(const QString& key, const QByteArray& password)
{
    KeyQueue& queue = m_keys[key];
    // With nothing pending, the key just becomes idle again.
    if (!queue.pending) {
        queue.busy = false;
        return;
    }
    const QString value = *queue.pending;
    // Taken out before the run, so a value asked for during the run becomes the next pending one
    // instead of joining this run's callers.
    queue.pending.reset();
    std::vector<Done> waiting;
    waiting.swap(queue.pendingDone);
    // Refused while it waited for the authorization.
    if (refusesWrites()) {
        queue.busy = false;
        qCWarning(lcSmc).noquote() << "not writing" << value << "to" << key << "-" << m_refusal;
        tell(waiting, Outcome::Failed);
        return;
    }
    qCDebug(lcSmc).noquote() << "writing" << value << "to" << key;
    const QPointer<PrivilegedWriter> self(this);
    m_runner.run(m_toolPath, arguments(key, value), password,
                 [self, key, value,
                  waiting = std::move(waiting)](const PrivilegedRunner::RunResult& result) mutable {
                     if (!self)
                         return;
                     // finished() emits written, whose receivers may destroy the writer, so self
                     // is checked again before m_keys is touched.
                     const bool ok = self->finished(key, value, result);
                     if (self)
                         self->m_keys[key].busy = false;
                     // Callers hear the outcome even if the writer is gone; a living writer then
                     // starts any value queued during the run.
                     tell(waiting, ok ? Outcome::Written : Outcome::Failed);
                     if (self)
                         self->next(key);
                 });
}

bool PrivilegedWriter::finished(const QString& key, const QString& value,
                                const PrivilegedRunner::RunResult& result)
{
    const bool ok = succeeded(result);
    // A run refused for authorization is passed on to m_authorization.
    if (result.authorizationRefused)
        m_authorization.refused();
    if (ok)
        qCDebug(lcSmc).noquote() << "wrote" << value << "to" << key;
    else
        qCWarning(lcSmc).noquote() << "writing" << value << "to" << key << "failed, exit status"
                                   << result.exitStatus << ":" << result.errorLine;
    emit written(key, value, ok);
    return ok;
}

void PrivilegedWriter::drop(const QString& key)
{
    KeyQueue& queue = m_keys[key];
    // busy is cleared even with nothing pending, so later writes can ask for the authorization
    // again.
    queue.busy = false;
    if (!queue.pending)
        return;
    qCInfo(lcSmc).noquote() << "no authorization:" << *queue.pending << "not written to" << key;
    queue.pending.reset();
    std::vector<Done> waiting;
    waiting.swap(queue.pendingDone);
    // Callers of the dropped value hear NotAuthorized; a later setKey_external asks for the
    // authorization again.
    tell(waiting, Outcome::NotAuthorized);
}

// Synchronous and outside the key queues: it neither waits for nor changes a queued write of the
// same key.
PrivilegedRunner::RunResult PrivilegedWriter::writeNow(const QString& key, const QString& value,
                                                       const QByteArray& password,
                                                       QDeadlineTimer deadline)
{
    PrivilegedRunner::RunResult result;
    if (refusesWrites()) {
        // The non-empty errorLine alone makes succeeded() false for this result.
        result.errorLine = m_refusal;
        qCWarning(lcSmc).noquote() << "not writing" << value << "to" << key << "-" << m_refusal;
        return result;
    }
    if (m_toolPath.isEmpty() || !QFileInfo(m_toolPath).isExecutable()) {
        result.errorLine = QStringLiteral("the smc tool is missing or not executable");
        qCWarning(lcSmc).noquote() << "cannot write" << key << "-" << result.errorLine;
        return result;
    }
    qCDebug(lcSmc).noquote() << "writing" << value << "to" << key << "and waiting";
    result = m_runner.runNow(m_toolPath, arguments(key, value), password, deadline);
    // Logs and emits written as an asynchronous write does; judging the result is left to the
    // caller.
    finished(key, value, result);
    return result;
}

} // namespace ventaro
