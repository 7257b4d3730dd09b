# SPDX-License-Identifier: GPL-3.0-or-later
# Precompiled headers for the Qt-heavy targets: the Qt, GoogleTest and standard
# headers that most of their sources include are parsed once per target, or once
# for a group of targets built with the same flags, instead of once per source.
# Only headers from outside the project go in, so that editing a project header
# rebuilds no more than it did. Qt's headers define `slots`, `signals` and `emit`
# as macros: a target whose sources use those words as names takes no Qt set.

set(VENTARO_PCH_STD <algorithm> <functional> <memory> <optional> <utility> <vector>)
set(VENTARO_PCH_QT_CORE <QObject> <QString> <QStringList> <QByteArray> <QVariant>
  <QVariantMap> <QPointer> <QTimer> <QDateTime> <QFile> <QUrl>)
set(VENTARO_PCH_QT_DBUS <QDBusConnection> <QDBusMessage>)
set(VENTARO_PCH_QT_WIDGETS <QApplication> <QWidget> <QMainWindow> <QDialog> <QLabel>
  <QPushButton> <QAction> <QMenu> <QPainter>)
set(VENTARO_PCH_QT_TEST <QTest> <QSignalSpy>)
set(VENTARO_PCH_GTEST <gtest/gtest.h>)

option(VENTARO_PCH "Precompile the common headers of the Qt-heavy targets" ON)

# ventaro_precompile_headers(target SETS set...): precompiles the headers of the
# named sets (STD, QT_CORE, QT_DBUS, QT_WIDGETS, QT_TEST, GTEST) for target; each
# set needs its library among the target's.
# ventaro_precompile_headers(target REUSE_FROM other): uses other's precompiled
# headers, which needs the same compiler flags; macros only the sources use may differ.
function(ventaro_precompile_headers target)
  cmake_parse_arguments(P "" "REUSE_FROM" "SETS" ${ARGN})
  if(NOT VENTARO_PCH)
    return()
  endif()
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
    return()
  endif()
  set(headers)
  foreach(set IN LISTS P_SETS)
    list(APPEND headers ${VENTARO_PCH_${set}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
