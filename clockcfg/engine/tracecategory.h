// The configurator's hidden trace (`Memo1`): a Qt logging
// category, off by default. Turn it on with
//   QT_LOGGING_RULES="clockcfg.trace.debug=true"
// The window's EngineView::Trace writes each line with qCDebug(lcClockcfgTrace)
// and its TraceEnabled returns lcClockcfgTrace().isDebugEnabled().
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcClockcfgTrace)
