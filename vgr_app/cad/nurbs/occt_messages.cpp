/*
 * Stops OpenCASCADE's default messenger from writing to output streams by removing its stream
 * printers.
 */
#include "vgr_app/cad/nurbs/occt_messages.hpp"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

namespace vgr_app {

void _silence_occt_messages() {
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
}

}  // namespace vgr_app
