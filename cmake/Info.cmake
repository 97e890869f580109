# The information list: Info.json beside the binary and in the installed data folder.
# An empty option leaves its key out.
set(_info "{\n  \"OrvixelVersion\": \"${PROJECT_VERSION}\"")
foreach(pair "OrvixelAPIURL=ORVIXEL_API_URL" "OrvixelCloudURL=ORVIXEL_CLOUD_URL"
             "OrvixelUpdateFeedURL=ORVIXEL_UPDATE_FEED_URL"
             "OrvixelUpdatePublicKey=ORVIXEL_UPDATE_PUBLIC_KEY"
             "OrvixelCrashEndpoint=ORVIXEL_CRASH_ENDPOINT" "OrvixelBuild=ORVIXEL_BUILD_NUMBER"
             "OrvixelWebsite=ORVIXEL_WEBSITE" "OrvixelContact=ORVIXEL_CONTACT"
             "OrvixelCopyright=ORVIXEL_COPYRIGHT")
  string(REPLACE "=" ";" kv "${pair}")
  list(GET kv 0 key)
  list(GET kv 1 option)
  if(NOT "${${option}}" STREQUAL "")
    string(REPLACE "\\" "\\\\" value "${${option}}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND _info ",\n  \"${key}\": \"${value}\"")
  endif()
endforeach()
string(APPEND _info "\n}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/Info.json CONTENT "${_info}")
install(FILES ${CMAKE_BINARY_DIR}/Info.json DESTINATION share/orvixel)
