/*
 * Builds the error notice from two resource texts and, in the default services, writes notices to
 * the log.
 */
#include "schedmgr/sched/manager_services.h"

#include "schedmgr/res_text.h"

namespace schedmgr {

std::string errorNoticeText(UINT Id) { return resFormat(10001, {int64_t(Id)}) + resText(Id); }

void LoggingServices::showNotice(const std::string &Text) { Log.LogNotice(Text); }

void LoggingServices::showErrorNotice(UINT Id) { Log.LogNotice(errorNoticeText(Id)); }

} // namespace schedmgr
