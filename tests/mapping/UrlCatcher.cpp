/*
 * Appends each URL it is handed to a public list.
 */
#include "UrlCatcher.h"

namespace zevor::test {

void UrlCatcher::open(const QUrl& url) { urls << url; }

}  // namespace zevor::test
