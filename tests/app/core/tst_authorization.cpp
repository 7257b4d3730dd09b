// SPDX-License-Identifier: GPL-3.0-or-later
// The authorization's states: one request for a password, one answer (a
// password, or a cancel and who made it), the keyring, refusals, and what
// happens to the writes that wait.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include "Authorization.h"
#include "MemoryKeyChain.h"
#include "RecordingRunner.h"
#include "Settings.h"
#include "SudoRunner.h"

namespace ventaro {
namespace {

using Refusal = Authorization::Refusal;
using Canceller = Authorization::Canceller;

// Gives queued work five turns of the event loop, so that a check the runner answers later, or a
// keyring look-up, can finish; work that needs more turns than five would still be pending when
// the test looks.
void settle()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

// Each test gets a fresh Authorization over an empty settings file, a recording runner and an
// in-memory keyring; the spies below see every request, panel acceptance and cancel it signals.
class CoreAuthorization : public testing::Test
{
protected:
    // With `immediate` set, the runner answers a check inside `answer()` itself, so a test can
    // look at the result without settling; tests that need a check still pending turn it off.
    CoreAuthorization() { runner.immediate = true; }

    // The writes asked for, as their outcomes: "ran:<password>" or "dropped".
    Authorization::Action write(const QString& name)
    {
        // The password is read when the write runs, so the outcome shows the exact bytes the
        // authorization handed over, e.g. "a ran:secret".
        return [this, name](const QByteArray& password) {
            outcomes.append(name + QStringLiteral(" ran:") + QString::fromUtf8(password));
        };
    }
    // Only called back when a waiting write is given up, which the cancel tests tell apart from a
    // write that ran.
    Authorization::Dropped dropped(const QString& name)
    {
        return [this, name] { outcomes.append(name + QStringLiteral(" dropped")); };
    }
    // The second argument of `passwordNeeded` is the reason the last answer was refused, the first
    // the proposed account; it needs at least one request recorded.
    Refusal lastRefusal() const { return requests.last().at(1).value<Refusal>(); }

    // Members are built in this order: the settings file lives in `home`, and the authorization
    // needs the settings, runner and keyring before the spies attach to it.
    QTemporaryDir home;
    Settings settings{home.filePath(QStringLiteral("settings.plist"))};
    RecordingRunner runner;
    MemoryKeyChain keychain;
    // The last argument is false here; AsRootNothingIsAskedOrGivenUp passes true and then nothing
    // is ever asked.
    Authorization authorization{settings, runner, keychain, false};
    QSignalSpy requests{&authorization, &Authorization::passwordNeeded};
    QSignalSpy writesWait{&authorization, &Authorization::passwordRequested};
    QSignalSpy accepted{&authorization, &Authorization::panelAccepted};
    QSignalSpy cancelled{&authorization, &Authorization::panelCancelled};
    QStringList outcomes;
};

TEST_F(CoreAuthorization, ARequestIsAnsweredAndTheWritesThatWaitedRun)
{
    authorization.whenAuthorized(write(QStringLiteral("a")), dropped(QStringLiteral("a")));
    // The first write with no password held raises exactly one request and announces that writes
    // wait.
    ASSERT_EQ(requests.size(), 1);
    // The account the application runs as is proposed.
    EXPECT_EQ(requests.at(0).at(0).toString(), SudoRunner::currentAccount());
    EXPECT_EQ(lastRefusal(), Refusal::None);
    EXPECT_EQ(writesWait.size(), 1);
    authorization.whenAuthorized(write(QStringLiteral("b")));
    EXPECT_TRUE(outcomes.isEmpty());
    // A status of 0 is what the tests take as authorized; anything else means not yet.
    EXPECT_NE(authorization.status(), 0);

    // A second answer while the first is checked changes nothing.
    runner.immediate = false;
    // The check of "secret" stays open until `settle()`, and the second answer arriving meanwhile
    // is not sent to the runner at all.
    authorization.answer(QStringLiteral("me"), "secret");
    authorization.answer(QStringLiteral("me"), "other");
    ASSERT_EQ(runner.validations.size(), 1);
    EXPECT_EQ(runner.validations[0].password, QByteArray("secret"));
    EXPECT_TRUE(outcomes.isEmpty());
    settle();

    EXPECT_EQ(authorization.status(), 0);
    EXPECT_EQ(outcomes,
              (QStringList{QStringLiteral("a ran:secret"), QStringLiteral("b ran:secret")}));
    EXPECT_EQ(accepted.size(), 1);
    EXPECT_EQ(settings.stringForKey(QStringLiteral("AuthUser")), QStringLiteral("me"));
    // The fixture never turns the "keychain" setting on, so an accepted password is not saved.
    EXPECT_TRUE(keychain.saves.isEmpty());
    // A process that holds the password writes no core dump.
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);

    // Held: the next write runs at once, asking nothing.
    const qsizetype asked = requests.size();
    // With a password held, a write runs at once, before `whenAuthorized` returns.
    authorization.whenAuthorized(write(QStringLiteral("c")));
    EXPECT_EQ(outcomes.last(), QStringLiteral("c ran:secret"));
    EXPECT_EQ(requests.size(), asked);
}

TEST_F(CoreAuthorization, TheKeyringAuthorizesBeforeTheUserIsAsked)
{
    // Each row gives the stored account, whether the keyring has a password for "me", and how the
    // runner judges it; `asks` is whether the user must still be asked.
    const struct
    {
        const char* name;
        QString account; // "AuthUser"
        bool stored;     // the keyring holds the account's password
        PrivilegedRunner::Validation validation;
        bool asks;
    } cases[] = {
        {"stored and valid", QStringLiteral("me"), true, PrivilegedRunner::Validation::Ok, false},
        {"nothing stored", QStringLiteral("me"), false, PrivilegedRunner::Validation::Ok, true},
        {"stored, no longer valid", QStringLiteral("me"), true,
         PrivilegedRunner::Validation::WrongPassword, true},
        {"no account", QString(), true, PrivilegedRunner::Validation::Ok, true},
    };
    // Each case builds its own settings, keyring and Authorization, but shares the fixture's
    // runner and `outcomes`, which are therefore reset first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Settings store(dir.filePath(QStringLiteral("settings.plist")));
        store.setObject(QStringLiteral("keychain"), true);
        store.setObject(QStringLiteral("AuthUser"), c.account);
        MemoryKeyChain keyring;
        if (c.stored)
            keyring.passwords.insert(QStringLiteral("me"), "kept");
        runner.validationResult = {c.validation, {}};
        runner.validations.clear();
        Authorization auth(store, runner, keyring, false);
        QSignalSpy asked(&auth, &Authorization::passwordNeeded);
        outcomes.clear();

        auth.whenAuthorized(write(QStringLiteral("w")));
        settle();
        // Only "stored and valid" authorizes without asking; in the "no account" row the stored
        // password is for "me" but nothing names that account, so the user is asked.
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
        EXPECT_EQ(outcomes, c.asks ? QStringList() : QStringList{QStringLiteral("w ran:kept")});
        EXPECT_EQ(auth.status() == 0, !c.asks);
        // With no account the keyring is not even looked up; otherwise exactly one look-up is
        // made.
        EXPECT_EQ(keyring.loads.size(), c.account.isEmpty() ? 0 : 1);
        if (c.stored && !c.account.isEmpty()) {
            EXPECT_EQ(runner.validations.value(0).password, QByteArray("kept"));
        }

        // While the user is asked, another write waits for that answer.
        auth.whenAuthorized(write(QStringLiteral("x")));
        settle();
        // A second write while the request is open starts no further look-up.
        EXPECT_EQ(keyring.loads.size(), c.account.isEmpty() ? 0 : 1);

        // A password given with the keyring on is kept there.
        if (c.asks) {
            runner.validationResult = {PrivilegedRunner::Validation::Ok, {}};
            // The runner now accepts, so the typed password is authorized and, with the keyring
            // on, replaces whatever the keyring held.
            auth.answer(QStringLiteral("me"), "typed");
            settle();
            EXPECT_EQ(keyring.passwords.value(QStringLiteral("me")), QByteArray("typed"));
        }
    }
}

TEST_F(CoreAuthorization, ARefusedAnswerIsAskedForAgainWithItsReason)
{
    authorization.whenAuthorized(write(QStringLiteral("w")), dropped(QStringLiteral("w")));
    // No account: nothing to check.
    authorization.answer(QString(), "secret");
    EXPECT_TRUE(runner.validations.isEmpty());
    EXPECT_EQ(lastRefusal(), Refusal::NoAccount);

    // Each way the runner can reject a check maps to a refusal of the same name, sent with the
    // next request.
    const struct
    {
        PrivilegedRunner::Validation validation;
        Refusal refusal;
    } cases[] = {
        {PrivilegedRunner::Validation::WrongPassword, Refusal::WrongPassword},
        {PrivilegedRunner::Validation::WrongAccount, Refusal::WrongAccount},
        {PrivilegedRunner::Validation::NotPermitted, Refusal::NotPermitted},
        {PrivilegedRunner::Validation::NoSudo, Refusal::NoSudo},
        {PrivilegedRunner::Validation::Failed, Refusal::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.refusal));
        const qsizetype before = requests.size();
        runner.validationResult = {c.validation, {}};
        authorization.answer(QStringLiteral("someone"), "wrong");
        ASSERT_EQ(requests.size(), before + 1);
        // The refused account comes back as the proposal, so the user need not type it again.
        EXPECT_EQ(requests.last().at(0).toString(), QStringLiteral("someone"));
        EXPECT_EQ(lastRefusal(), c.refusal);
        EXPECT_NE(authorization.status(), 0);
        EXPECT_TRUE(outcomes.isEmpty());
    }
    EXPECT_EQ(accepted.size(), 0);
    // A refused account is not recorded as "AuthUser".
    EXPECT_TRUE(settings.stringForKey(QStringLiteral("AuthUser")).isEmpty());

    // The write still waits for a password that works.
    runner.validationResult = {PrivilegedRunner::Validation::Ok, {}};
    authorization.answer(QStringLiteral("me"), "secret");
    // The write asked for before all the refusals is still the one that runs.
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("w ran:secret")});
}

TEST_F(CoreAuthorization, ACancelDropsTheWaitingWritesAndOnlyTheUsersToggles)
{
    // A cancel by the user and one by the application both drop the waiting writes; only the
    // user's is signalled as `panelCancelled`.
    for (const Canceller canceller : {Canceller::User, Canceller::Application}) {
        SCOPED_TRACE(static_cast<int>(canceller));
        outcomes.clear();
        cancelled.clear();
        requests.clear();
        authorization.whenAuthorized(write(QStringLiteral("a")), dropped(QStringLiteral("a")));
        authorization.whenAuthorized(write(QStringLiteral("b")), dropped(QStringLiteral("b")));
        // What the cancel's own handling asks for is dropped without asking again.
        const QMetaObject::Connection during = QObject::connect(
            &authorization, &Authorization::panelCancelled, &authorization, [this] {
                authorization.whenAuthorized(write(QStringLiteral("c")),
                                             dropped(QStringLiteral("c")));
            });
        const qsizetype asked = requests.size();
        authorization.cancel(canceller);
        // Disconnected so that the cancel at the end of this round and the later ones add no
        // write.
        QObject::disconnect(during);
        const bool byUser = canceller == Canceller::User;
        EXPECT_EQ(cancelled.size(), byUser ? 1 : 0);
        EXPECT_EQ(outcomes,
                  byUser ? (QStringList{QStringLiteral("a dropped"), QStringLiteral("b dropped"),
                                        QStringLiteral("c dropped")})
                         : (QStringList{QStringLiteral("a dropped"), QStringLiteral("b dropped")}));
        // Neither the writes dropped nor the one asked for during the cancel raise a new request.
        EXPECT_EQ(requests.size(), asked);

        // The next write asks again.
        authorization.whenAuthorized(write(QStringLiteral("d")));
        EXPECT_EQ(requests.size(), asked + 1);
        // Closes the request "d" opened, so the next round starts with nothing waiting.
        authorization.cancel(canceller);
    }

    // A cancel while the password is checked answers that check: nothing is authorized.
    outcomes.clear();
    runner.immediate = false;
    authorization.whenAuthorized(write(QStringLiteral("e")), dropped(QStringLiteral("e")));
    // With `immediate` off, the check is still open when the cancel arrives, and its later result
    // must not authorize anything.
    authorization.answer(QStringLiteral("me"), "secret");
    authorization.cancel(Canceller::User);
    settle();
    EXPECT_NE(authorization.status(), 0);
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("e dropped")});
    EXPECT_EQ(accepted.size(), 0);
}

TEST_F(CoreAuthorization, ACheckACancelOvertookIsNotTakenForTheNextAnswer)
{
    using V = PrivilegedRunner::Validation;
    const struct
    {
        const char* name;
        // The runner's result is set before each answer, so each answer's check ends as its row
        // says, whichever order they are delivered in.
        V cancelled; // how the check of the cancelled answer ends
        V next;      // how the check of the answer after the cancel ends
    } cases[] = {
        {"a typo cancelled, then the right password", V::WrongPassword, V::Ok},
        {"the right password cancelled, then a typo", V::Ok, V::WrongPassword},
    };
    runner.immediate = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Authorization auth(settings, runner, keychain, false);
        QSignalSpy asked(&auth, &Authorization::passwordNeeded);
        QSignalSpy acceptedHere(&auth, &Authorization::panelAccepted);
        outcomes.clear();
        auth.whenAuthorized(write(QStringLiteral("w")), dropped(QStringLiteral("w")));
        runner.validationResult = {c.cancelled, {}};
        auth.answer(QStringLiteral("me"), "first");
        auth.cancel(Canceller::User);
        auth.whenAuthorized(write(QStringLiteral("x")), dropped(QStringLiteral("x")));
        runner.validationResult = {c.next, {}};
        auth.answer(QStringLiteral("me"), "second");
        const qsizetype askedBefore = asked.size();
        // Both checks end here, the cancelled one included.
        settle();

        // Only the second check counts.
        const bool authorized = c.next == V::Ok;
        EXPECT_EQ(auth.status() == 0, authorized);
        EXPECT_EQ(acceptedHere.size(), authorized ? 1 : 0);
        EXPECT_EQ(outcomes, authorized ? (QStringList{QStringLiteral("w dropped"),
                                                      QStringLiteral("x ran:second")})
                                       : QStringList{QStringLiteral("w dropped")});
        // A refusal asks once more, for the second answer.
        ASSERT_EQ(asked.size(), askedBefore + (authorized ? 0 : 1));
        if (!authorized) {
            EXPECT_EQ(asked.last().at(1).value<Refusal>(), Refusal::WrongPassword);
        }
        // Ends what this case left open before its Authorization is destroyed.
        auth.cancel(Canceller::Application);
    }
}

TEST_F(CoreAuthorization, AKeyringLookUpEndingAfterACancelAsksNothing)
{
    settings.setObject(QStringLiteral("keychain"), true);
    settings.setObject(QStringLiteral("AuthUser"), QStringLiteral("me"));
    // With the keyring on and an account stored, the write starts one keyring look-up instead of
    // asking.
    authorization.whenAuthorized(write(QStringLiteral("w")), dropped(QStringLiteral("w")));
    ASSERT_EQ(keychain.loads.size(), 1);
    authorization.cancel(Canceller::User);
    settle();
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("w dropped")});
    // The look-up ends after the cancel, and its result neither runs the write nor raises a
    // request.
    EXPECT_EQ(requests.size(), 0);
}

// Who cannot answer a request (the headless program) cancels it: a stored
// password that sudo refused is not tried again at the next write, only once
// the keyring holds another.
TEST_F(CoreAuthorization, ARefusedStoredPasswordIsNotTriedAgainUntilItChanges)
{
    using V = PrivilegedRunner::Validation;
    settings.setObject(QStringLiteral("keychain"), true);
    settings.setObject(QStringLiteral("AuthUser"), QStringLiteral("me"));
    keychain.passwords.insert(QStringLiteral("me"), "stale");
    // Plays the headless program: whenever a request is raised, nobody can answer it, so it is
    // cancelled at once.
    const auto writeAndCancel = [this](const QString& name) {
        const qsizetype asked = requests.size();
        authorization.whenAuthorized(write(name), dropped(name));
        settle();
        if (requests.size() > asked)
            authorization.cancel(Canceller::Application);
    };

    runner.validationResult = {V::WrongPassword, {}};
    writeAndCancel(QStringLiteral("a"));
    writeAndCancel(QStringLiteral("b"));
    writeAndCancel(QStringLiteral("c"));
    // "stale" is checked once; for "b" and "c" the keyring is read again (3 loads) but the same
    // refused password is not checked, so each write goes straight to a request (3 in all).
    EXPECT_EQ(runner.validations.size(), 1);
    EXPECT_EQ(keychain.loads.size(), 3);
    EXPECT_EQ(requests.size(), 3);
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("a dropped"), QStringLiteral("b dropped"),
                                     QStringLiteral("c dropped")}));

    // A check that could not be made is no refusal: the password is tried again.
    keychain.passwords.insert(QStringLiteral("me"), "unchecked");
    runner.validationResult = {V::Failed, {}};
    writeAndCancel(QStringLiteral("d"));
    writeAndCancel(QStringLiteral("e"));
    // A failed check does not mark the password refused: "d" and "e" both check "unchecked",
    // taking the count from 1 to 3.
    EXPECT_EQ(runner.validations.size(), 3);

    // Another password in the keyring is tried.
    keychain.passwords.insert(QStringLiteral("me"), "fresh");
    runner.validationResult = {V::Ok, {}};
    outcomes.clear();
    // "fresh" passes its check, so no request is raised and the helper cancels nothing.
    writeAndCancel(QStringLiteral("f"));
    ASSERT_EQ(runner.validations.size(), 4);
    EXPECT_EQ(runner.validations.last().password, QByteArray("fresh"));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("f ran:fresh")});

    // sudo refusing a write refuses the password the keyring gave.
    authorization.refused();
    writeAndCancel(QStringLiteral("g"));
    EXPECT_EQ(runner.validations.size(), 4);
    EXPECT_EQ(outcomes.last(), QStringLiteral("g dropped"));
}

TEST_F(CoreAuthorization, GivingTheAuthorizationUpWipesThePassword)
{
    for (const bool byRefusal : {false, true}) {
        SCOPED_TRACE(byRefusal ? "refused" : "released");
        const QByteArray* held = nullptr;
        // Keeps the address of the password the write was handed, to see afterwards what became of
        // that same object.
        authorization.whenAuthorized([&held](const QByteArray& password) { held = &password; });
        authorization.answer(QStringLiteral("me"), "secret");
        ASSERT_EQ(authorization.status(), 0);
        // Writes get the held password itself, not a copy of it.
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(*held, QByteArray("secret"));

        if (byRefusal)
            authorization.refused();
        else
            authorization.release();
        EXPECT_EQ(authorization.status(), Authorization::kNotHeld);
        // The bytes the write saw are cleared in place when the authorization is given up, whether
        // by refusal or release.
        EXPECT_TRUE(held->isEmpty());
        QString whyNot;
        // A zero deadline and no keyring: no password for quitting, and the reason says it was not
        // kept.
        EXPECT_FALSE(authorization.passwordForQuit(QDeadlineTimer(0), whyNot).has_value());
        EXPECT_TRUE(whyNot.contains(QLatin1String("not kept in the keyring")));

        const qsizetype asked = requests.size();
        authorization.whenAuthorized(write(QStringLiteral("next")));
        // Given up, the next write asks again.
        EXPECT_EQ(requests.size(), asked + 1);
        authorization.cancel(Canceller::Application);
    }
}

TEST_F(CoreAuthorization, AsRootNothingIsAskedOrGivenUp)
{
    // Constructed with the last argument true, the authorization counts as held from the start.
    Authorization root(settings, runner, keychain, true);
    QSignalSpy asked(&root, &Authorization::passwordNeeded);
    root.release();
    EXPECT_EQ(root.status(), 0);
    root.whenAuthorized(write(QStringLiteral("w")));
    // Writes run at once with an empty password, and releasing changes nothing.
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("w ran:")});
    QString whyNot;
    // Quitting gets an empty password rather than none, and no request is ever raised.
    EXPECT_EQ(root.passwordForQuit(QDeadlineTimer(0), whyNot), std::optional(QByteArray()));
    EXPECT_EQ(asked.size(), 0);
}

} // namespace
} // namespace ventaro
