#pragma once

namespace zendrova {

/// How far the helper's registration with the system has come.
enum class HelperRegistrationState { notRegistered, awaitingApproval, enabled, needsReapproval };

}  // namespace zendrova
