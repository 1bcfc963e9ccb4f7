// One client per user session: the named mutex "QuorvelMutex", created with
// initial ownership, marks the running instance. The creating process keeps
// its handle until it ends; the system releases it then.
#pragma once

namespace qv {

// Decides, at the first call, whether this process is the single instance;
// later calls give the same answer without creating the mutex again.
// False when another instance holds the mutex (the system reports it
// existing, or existing and out of this process's reach). A mutex that
// cannot be created for any other reason is logged and does not stop the
// client: true then, as when this process created it.
bool claim_single_instance();

// Tests: closes the handle and forgets the answer.
void forget_single_instance_for_tests();

}  // namespace qv
