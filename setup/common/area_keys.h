// Where the area set-up keeps its settings, the channel ranges and the
// tuned frequencies, all under HKEY_LOCAL_MACHINE.
#pragma once

namespace areatables {

// The suite's key: table paths, resource and help paths, programs to start.
inline constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
// The choices made in the area set-up ("Band", "UsBroadcastType", "Pref"...).
inline constexpr const char *AreaSetupKey = "Software\\Corvane Corporation\\Tavisk\\AreaSetup";
// First and last channel per region and band: "<key>\<region>\<band>".
inline constexpr const char *ChannelRangeKey = "Software\\Corvane Corporation\\Tavisk\\Pellum\\CH";
// The platform's per-channel frequencies: "<key>\TS<region>-<input type>".
inline constexpr const char *FineTuneKey = "Software\\Microsoft\\TV System Services\\TVAutoTune";

} // namespace areatables
