// Identifiers of the library's dialogs, controls, strings and accelerators
// in the suite's resource library.
#pragma once

#include "platform/kernel/types.h"

namespace tunerprefs {

// Templates.
inline constexpr UINT IddChannelList = 7140;
inline constexpr UINT IddChannelEntry = 7141;
inline constexpr UINT IddVideoConfig = 7142;
inline constexpr UINT IddChannelEntryWithButton = 7143; // Japan with an infrared receiver
inline constexpr UINT IdrVideoAccelerators = 7200;

// Help contexts.
inline constexpr UINT HelpChannels = 2401;
inline constexpr UINT HelpVideo = 2402;

// Channel list dialog.
inline constexpr int IdcChannelList = 7171;
inline constexpr int IdcAdd = 7155;
inline constexpr int IdcEdit = 7158;
inline constexpr int IdcDelete = 7156;
inline constexpr int IdcUp = 7152;
inline constexpr int IdcDown = 7153;

// Channel entry dialog.
inline constexpr int IdcCaption = 7167;
inline constexpr int IdcRemoteButton = 7183;
inline constexpr int IdcChannel = 7162;
inline constexpr int IdcInput = 7164;
inline constexpr int IdcFrequency = 7187;
inline constexpr int IdcFrequencySpin = 7189;
inline constexpr int IdcScanUp = 7190;
inline constexpr int IdcScanDown = 7191;
inline constexpr int IdcAutoTune = 7192;

// Video configuration dialog.
inline constexpr int IdcVideoInput = 7158;
inline constexpr int IdcBrightness = 7153;
inline constexpr int IdcContrast = 7154;
inline constexpr int IdcHue = 7155;
inline constexpr int IdcSaturation = 7156;
inline constexpr int IdcDefault = 7157;
// Accelerator commands: focus to the input, brightness, contrast, hue, saturation.
inline constexpr UINT IdmFocusInput = 32801;
inline constexpr UINT IdmFocusSaturation = 32805;

// Strings.
inline constexpr UINT IdsNoOle = 7001;
inline constexpr UINT IdsColumnChannel = 7101;
inline constexpr UINT IdsColumnCaption = 7102;
inline constexpr UINT IdsColumnButton = 7103;
inline constexpr UINT IdsEmptyCaption = 7104;
inline constexpr UINT IdsCommaInCaption = 7105;
inline constexpr UINT IdsDeleteCaption = 7107;
inline constexpr UINT IdsDeleteQuestion = 7108;
inline constexpr UINT IdsDuplicateChannelCaption = 7109;
inline constexpr UINT IdsDuplicateChannel = 7110;
inline constexpr UINT IdsEmptyListCaption = 7111;
inline constexpr UINT IdsEmptyList = 7112;
inline constexpr UINT IdsDuplicateButtonCaption = 7113;
inline constexpr UINT IdsDuplicateButton = 7114;
inline constexpr UINT IdsAutoTuneStart = 7115;
inline constexpr UINT IdsAutoTuneStop = 7116;

} // namespace tunerprefs
