// The client for the configured API base URL, for callers that have no URL of their own.
// Built only where the application's preferences are part of the tree.
#if __has_include("Orvixel/app/Prefs.h")

#include "Orvixel/app/Prefs.h"
#include "OrvixelAPI/Account.h"

namespace orvixel::api {

Client makeClient() {
  return makeClient(orvixel::apiURL());
}

}  // namespace orvixel::api

#endif
