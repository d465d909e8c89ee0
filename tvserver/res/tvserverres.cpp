// The server's resource library: every text the server shows, logs or sends
// as a reply of its own wording. Texts that follow an address or take a tape
// name are written to read well in the connection log. The refusal replies
// are compared whole, spacing and spelling included, by the suite's network
// client, which knows them by these exact texts: keep the two in step.
#include "platform/kernel/resource.h"
#include "tvserver/res/resource_ids.h"

using namespace tvserver::ids;

TAVISK_STRING_TABLE(
    {Title, "Vidmora Server"},
    {ProgramKeyName, "Vidmora Server"},
    {SocketsCannotStart, "The network cannot be used: sockets could not be started."},
    {ComCannotStart, "The component services could not be started."},
    {TicketRefused, "The programs of this suite are already running in another session "
                    "of this computer. Close them there first."},
    {PasswordNotStored, "The password could not be stored."},
    {AskQuit, "Stop the server? Connected computers lose their connection."},
    {SuspendRefused, "Computers are connected to the server: the computer does not suspend."},
    {LogOffRefused, "Computers are connected to the server: close the server before you "
                    "log off."},
    {ConnectionStarted, " connected."},
    {ConnectionEnded, " disconnected."},
    {UserLoggedIn, " logged in."},
    {TapeOpenedForReading, "Playing \"%s\"."},
    {TapeDeleted, "Deleted \"%s\"."},
    {ReservationCreated, "Timer recording set for \"%s\"."},
    {UploadDiscarded, "Upload of \"%s\" was not finished and is discarded."},
    {MoviePortClosed, "Movie data connection closed."},
    {IndexPortClosed, "Index data connection closed."},
    {ReservationNoArea, "Not enough disk space  for timer recording"},
    {DeleteTapeFailed, "Cannot delete the specified Video Capsules"},
    {RecordingSoon, "Cannot delete Video Capsules which the recording start is coming."},
    {ReservationRefused, "Cannot register timer recording which is near the recording start."},
    {ReservationTimeInvalid,
     "Cannot register timer recording which passed over the recording start time."},
    {ReservationConflict,
     "Timer recording to register is overlapped with the registered timer  recorging."},
    {TapeNameExists, "The same name  Video Capsules already exists."});
