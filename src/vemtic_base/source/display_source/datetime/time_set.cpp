// The operator's date and time texts, checked and handed to the clock service.
#include <cstdio>
#include <cstring>

#include "datetime/time_date.h"
#include "display_std_lib/logging.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"
#include "time_internal.h"

namespace {

// Reads three numbers: with '.' separators when the text holds a '.', else with sep.
errorcode_t ScanOperatorText(const char* text, char sep, int* a, int* b, int* c) {
  if (text == nullptr) return TIME_ERR_EMPTY;
  const char used = strchr(text, '.') != nullptr ? '.' : sep;
  char format[16];
  snprintf(format, sizeof format, "%%d%c%%d%c%%d", used, used);
  if (sscanf(text, format, a, b, c) == 3) return 0;
  return text[0] == '\0' || text[0] == '\r' || text[0] == '\n' ? TIME_ERR_EMPTY : TIME_ERR_SCAN;
}

// Hands a timestamp to the clock service; TIME_ERR_NOT_SENT when it did not leave.
errorcode_t Send(const char* timestamp, errorcode_t done_message) {
  if (send_zmq_time_msg(timestamp) < 0) {
    VLOG_ERROR << "The clock service did not get the new time " << timestamp;
    return TIME_ERR_NOT_SENT;
  }
  msg_put_info(done_message, MSG_PRIORITY_INFO, 0, 0, 0);
  return 0;
}

}  // namespace

errorcode_t time_set_date(const char* text) {
  int year = 0, month = 0, day = 0;
  errorcode_t rc = ScanOperatorText(text, '-', &year, &month, &day);
  if (rc != 0) return rc;
  rc = time_internal::CheckDate(year, month, day, 2098);
  if (rc != 0) return rc;
  char timestamp[48];
  snprintf(timestamp, sizeof timestamp, "%i-%i-%iT", year, month, day);
  return Send(timestamp, TIME_MSG_DATE_SET);
}

errorcode_t time_set_time(const char* text) {
  int hour = 0, minute = 0, second = 0;
  errorcode_t rc = ScanOperatorText(text, ':', &hour, &minute, &second);
  if (rc != 0) return rc;
  rc = time_internal::CheckTime(hour, minute, second);
  if (rc != 0) return rc;
  char timestamp[48];
  snprintf(timestamp, sizeof timestamp, "T%i:%i:%i", hour, minute, second);
  return Send(timestamp, TIME_MSG_TIME_SET);
}
