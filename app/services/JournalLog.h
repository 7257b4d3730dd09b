// SPDX-License-Identifier: GPL-3.0-or-later
// The headless service's log: every message one line on standard error, as
// the journal keeps it best. When standard error is the journal's stream (the
// service manager says so in JOURNAL_STREAM), each line starts with the
// message's priority as "<N>" (syslog's numbers: 3 error, 4 warning, 6 info,
// 7 debug), which the journal takes off and keeps as the priority; elsewhere
// (a terminal, a file) the line starts with the level's name instead.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ventaro {

// The line written for one message, with its line break. Line breaks within
// `text` become spaces, so that one message stays one entry.
QByteArray journalLine(QtMsgType type, const char* category, const QString& text, bool toJournal);

// True when the file descriptor `fd` is the stream that JOURNAL_STREAM names.
bool isJournalStream(int fd);

// Installs the message handler for the rest of the process; standard error is
// checked against JOURNAL_STREAM once, here.
void installJournalLog();

} // namespace ventaro
