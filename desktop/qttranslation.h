// Qt's own texts in Chinese: the standard buttons of message boxes, the
// context menus of edit fields and the error messages of Qt's sockets, from
// the qtbase_zh_CN catalogue in Qt's translations folder (Debian package
// qt6-translations-l10n). The programs' own texts are Chinese already and
// need no catalogue.
#pragma once

class QTranslator;

namespace desktop {

// Installs the catalogue into the running application once; later calls
// return the same translator. Returns nullptr (and logs a warning) when the
// catalogue is not installed on this computer: Qt's texts then stay English.
QTranslator* InstallQtChinese();

}  // namespace desktop
