/*
 * Puts both error types into text and hashes SyncError in step with its equality. The switches
 * list their cases without a default, so a compiler can warn when a new enumerator is left out;
 * the return after each switch is reached only by a kind outside the enum.
 */
#include "sync-bridge/BridgeErrors.h"

#include <QHashFunctions>

namespace harmolade::sync {

namespace {

// Backslashes are escaped before quotes. In the other order, the backslash added in front of a
// quote would itself be doubled. For example, the three characters a"b come out as "a\"b", outer
// quotes included.
QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

QString SyncError::description() const {
    const QString prefix = QStringLiteral("HarmoladeSync.SyncError.");
    switch (kind) {
    case Case::Failed: return prefix + QStringLiteral("Failed(message: ") + quoted(message) + QLatin1Char(')');
    case Case::Unreachable: return prefix + QStringLiteral("Unreachable");
    case Case::NotAllowed: return prefix + QStringLiteral("NotAllowed");
    case Case::NotFound: return prefix + QStringLiteral("NotFound");
    }
    return prefix;
}

// Mixes in the message only for Failed, because operator== ignores it for the other kinds. Two
// NotFound errors with different messages are equal and so must hash alike.
size_t qHash(const SyncError& error, size_t seed) {
    seed = ::qHash(static_cast<int>(error.kind), seed);
    if (error.kind == SyncError::Case::Failed) seed = ::qHash(error.message, seed);
    return seed;
}

// The stale-handle callbacks send this name to the engine as their error text, so changing a
// string here changes what the engine receives.
QString BridgeInternalError::caseName() const {
    switch (kind) {
    case Case::panic: return QStringLiteral("panic");
    case Case::bufferOverflow: return QStringLiteral("bufferOverflow");
    case Case::incompleteData: return QStringLiteral("incompleteData");
    case Case::unexpectedOptionalTag: return QStringLiteral("unexpectedOptionalTag");
    case Case::unexpectedEnumCase: return QStringLiteral("unexpectedEnumCase");
    case Case::unexpectedNullPointer: return QStringLiteral("unexpectedNullPointer");
    case Case::unexpectedCallStatusCode: return QStringLiteral("unexpectedCallStatusCode");
    case Case::unexpectedCallError: return QStringLiteral("unexpectedCallError");
    case Case::unexpectedStaleHandle: return QStringLiteral("unexpectedStaleHandle");
    }
    return {};
}

QString BridgeInternalError::description() const {
    switch (kind) {
    // Only panic has a text of its own; the other cases ignore message and give a fixed sentence.
    case Case::panic: return message;
    case Case::bufferOverflow: return QStringLiteral("Reading the requested value would read past the end of the buffer");
    case Case::incompleteData: return QStringLiteral("The buffer still has data after lifting its containing value");
    case Case::unexpectedOptionalTag: return QStringLiteral("Unexpected optional tag; should be 0 or 1");
    case Case::unexpectedEnumCase: return QStringLiteral("Raw enum value doesn't match any cases");
    case Case::unexpectedNullPointer: return QStringLiteral("Raw pointer value was null");
    case Case::unexpectedCallStatusCode: return QStringLiteral("Unexpected call status code from the sync engine");
    case Case::unexpectedCallError: return QStringLiteral("CALL_ERROR but no errorClass specified");
    case Case::unexpectedStaleHandle: return QStringLiteral("The object in the handle map has been dropped already");
    }
    return {};
}

// Both alternatives offer description(), so one generic lambda serves either; a type added to
// BridgeError needs that method too.
QString describe(const BridgeError& error) {
    return std::visit([](const auto& each) { return each.description(); }, error);
}

}  // namespace harmolade::sync
