// The interface check: the contract version and one checksum per interface item, from the contract
// header that the application's side is built with too.

#include "sync-engine/bridge/harmolade_sync.h"
#include "sync-engine/bridge/harmolade_sync_contract.h"

extern "C" {

uint32_t ffi_harmolade_sync_contract_version(void) { return HARMOLADE_SYNC_CONTRACT_VERSION; }

#define HARMOLADE_CHECKSUM_ENTRY(function, value) \
    uint16_t function(void) { return value; }
HARMOLADE_SYNC_CHECKSUMS(HARMOLADE_CHECKSUM_ENTRY)

}  // extern "C"
