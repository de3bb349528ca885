/*
 * Builds the configurator and connects its parts. Dialogs, window, engine and commands share one
 * table, endpoint, timer and adapters. The window's three buttons go to the commands, and incoming
 * datagrams and timer ticks go to the engine. Each datagram and each tick runs inside RunEvent
 * with the chosen dialogs.
 */
#include "assembly.h"

#include "qttranslation.h"

namespace clockcfg {

Configurator::Configurator(OperatorDialogs* scripted_dialogs)
    : qt_dialogs(QString::fromLatin1(kApplicationTitle)),
      dialogs(scripted_dialogs != nullptr ? *scripted_dialogs : qt_dialogs),
      window(table, dialogs),
      engine(table, endpoint, timer, window, &adapters),
      commands(table, engine, dialogs, window, &adapters) {
  desktop::InstallQtChinese();  // Qt's own texts (standard buttons, socket errors) in Chinese
  qt_dialogs.SetParentWindow(&window);
  window.SetCommands({
      [this] { commands.Button1Click(); },
      [this] { commands.Button2Click(); },
      [this] { commands.Button3Click(); },
  });
  endpoint.SetDatagramHandler([this](std::span<const std::uint8_t> datagram, int adapter) {
    RunEvent(dialogs, [&] { engine.UdpServer1Read(datagram, adapter); });
  });
  window.SetDiagnosticsSource(&engine);
  timer.SetTickHandler([this] { RunEvent(dialogs, [this] { engine.Timer1Timer(); }); });
}

std::unique_ptr<Configurator> AssembleConfigurator(OperatorDialogs* scripted_dialogs) {
  return std::make_unique<Configurator>(scripted_dialogs);
}

}  // namespace clockcfg
