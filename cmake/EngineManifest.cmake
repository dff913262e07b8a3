# cmake -DENGINE=<installed engine folder> [-DKEY=<Ed25519 private key PEM>]
#       -P EngineManifest.cmake
# Writes the engine folder's manifest: its version, and every file with its
# SHA-256 and mode, which root checks before it installs from a folder it
# doesn't own. With a key, the manifest's signature beside it, so the version
# is signed too.
if(NOT IS_DIRECTORY "${ENGINE}")
  message(FATAL_ERROR "no engine folder at ${ENGINE}")
endif()
file(READ "${ENGINE}/VERSION" version)
string(STRIP "${version}" version)
if(NOT version MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the engine folder's VERSION isn't a whole number")
endif()
file(GLOB_RECURSE files RELATIVE "${ENGINE}" "${ENGINE}/*")
list(REMOVE_ITEM files engine.manifest engine.manifest.sig)
list(SORT files)
set(text "steward-engine-manifest 2\nversion ${version}\n")
foreach(file ${files})
  file(SHA256 "${ENGINE}/${file}" digest)
  # The engine's programs: its scripts and the programs it installs.
  if(file MATCHES "\\.sh$" OR file MATCHES "^steward-(engine-tool|dns|blockpage|signer|apps)$")
    set(mode 755)
  else()
    set(mode 644)
  endif()
  string(APPEND text "${digest} ${mode} ${file}\n")
endforeach()
file(WRITE "${ENGINE}/engine.manifest" "${text}")
file(REMOVE "${ENGINE}/engine.manifest.sig")
if(KEY)
  execute_process(COMMAND openssl pkeyutl -sign -rawin -inkey "${KEY}"
    -in "${ENGINE}/engine.manifest" -out "${ENGINE}/engine.manifest.sig.raw"
    RESULT_VARIABLE signed)
  if(NOT signed EQUAL 0)
    message(FATAL_ERROR "the engine's manifest couldn't be signed with ${KEY}")
  endif()
  execute_process(COMMAND base64 -w0 "${ENGINE}/engine.manifest.sig.raw"
    OUTPUT_FILE "${ENGINE}/engine.manifest.sig" RESULT_VARIABLE encoded)
  file(REMOVE "${ENGINE}/engine.manifest.sig.raw")
  if(NOT encoded EQUAL 0)
    message(FATAL_ERROR "the engine's signature couldn't be written")
  endif()
endif()
