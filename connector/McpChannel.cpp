/*
 * Turns the failure of a tool call into the sentence a user reads. The failure kind picks a fixed
 * text, the text that came with the outcome or, for a refusal, a second look-up by refusal code.
 * The two look-ups share one general sentence for codes and kinds that have no text of their own.
 * Neither keeps state, so they can be called in any order.
 */
#include "connector/McpChannel.h"

static const char16_t* const SomethingWentWrong = u"Something went wrong talking to Vexa. Please try again.";

// Codes are compared whole and case-sensitively: "db_locked" finds its sentence, while
// "DB_LOCKED", an empty code or one added later gets the general sentence at the end.
std::u16string RefusalText(const std::u16string& Code) {
    if (Code == u"auth_failed") return u"Check the AI login and password in the connector settings";
    if (Code == u"no_ai_user") return u"Create an AI assistant user in Vexa";
    if (Code == u"ai_access_disabled")
        return u"AI access is turned off \u2014 enable it via the status-bar icon";
    if (Code == u"db_locked") return u"Vexa has no database open for the assistant. Open or unlock it in Vexa, then try again.";
    if (Code == u"connection_limit") return u"Another AI session is active";
    if (Code == u"unsupported_protocol_version")
        return u"Vexa and its AI connector are incompatible versions \u2014 update both to the latest "
               u"version";
    if (Code == u"internal")
        return u"Vexa could not complete the connection \u2014 try again or restart Vexa";
    return SomethingWentWrong;
}

std::u16string OutcomeText(const TMcpOutcome& Outcome) {
    switch (Outcome.Failure) {
    case mfPipeUnavailable:
        return u"Vexa does not appear to be running, and this connector is set not to start it "
               u"automatically. "
               u"Start Vexa manually, then try again.";
    case mfNotAccepting:
        return u"Vexa is running but does not accept AI connections: AI access is turned off, or the open "
               u"database has no AI assistant user. Turn AI access on via the status-bar icon in Vexa, then try "
               u"again.";
    case mfLaunchFailed:
        // The opener failing says nothing about whether Vexa is installed.
        return u"Vexa could not be started: the desktop could not open the vexaai:// link (" + Outcome.Text +
               u"). Start Vexa manually, then try again; starting it once also registers the link again.";
    case mfPipeWaitTimeout:
        return u"Vexa was asked to start but did not become ready in time. Wait a moment and try again, or "
               u"start "
               u"Vexa manually.";
    case mfConnectTimeout:
        return u"Vexa did not respond to the connection request in time. Try again in a moment.";
    case mfCallTimeout:
        // The call was sent: it may have been carried out, and a retry could do it twice.
        return u"Vexa did not answer in time, so it is not known whether this request was carried out. It may "
               u"have been applied; look in the AI journal in Vexa before repeating it.";
    case mfConnectionLost:
        return u"The connection to Vexa was lost while this request was in progress. It may have been "
               u"applied; look in the AI journal in Vexa before repeating it.";
    case mfProtocolViolation:
        return u"Vexa sent a response this connector does not understand. Try restarting Vexa, and reinstall "
               u"the "
               u"connector if the problem persists.";
    case mfRefused:
        // Vexa names why its database cannot be used (locked, checked after
        // an unclean close, waiting for a sign-in); its words say it best.
        if (Outcome.Code == u"db_locked" && !Outcome.Text.empty() && Outcome.Text != u"The Vexa database is locked.")
            return Outcome.Text;
        // A locked database also ends here when the outcome has no text or just the standard
        // locked sentence; the look-up then adds what the user can do about it.
        return RefusalText(Outcome.Code);
    // Both pass the text on unchanged, so an empty text gives an empty result and not the general
    // sentence.
    case mfToolError:
    case mfTooLarge:
        return Outcome.Text;
    // Success has no sentence of its own. With no default label here, a compiler can warn when a
    // new failure kind is left out of the switch.
    case mfNone:
        break;
    }
    return SomethingWentWrong;
}
