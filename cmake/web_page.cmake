# The page's own files next to convoy.js: index.html, the manifest, the icons, and the service
# worker with the build's id, a hash of every file it keeps offline (the same files give the
# same id, so an unchanged build keeps its cache). Run by the build:
#   cmake -DWEB_SOURCE=<repo>/web -DWEB_OUT=<build> -P web_page.cmake
file(GLOB icons RELATIVE ${WEB_SOURCE} ${WEB_SOURCE}/icons/*.png)
list(SORT icons)
set(page_files index.html manifest.webmanifest ${icons})
file(MAKE_DIRECTORY ${WEB_OUT}/icons)
foreach(f ${page_files})
  file(COPY_FILE ${WEB_SOURCE}/${f} ${WEB_OUT}/${f} ONLY_IF_DIFFERENT)
endforeach()

set(kept convoy.js convoy.wasm convoy.data ${page_files})
set(hashes "")
set(listed "'./'")
foreach(f ${kept})
  if(NOT EXISTS ${WEB_OUT}/${f})
    message(FATAL_ERROR "web_page.cmake: ${WEB_OUT}/${f} is missing")
  endif()
  file(SHA256 ${WEB_OUT}/${f} h)
  string(APPEND hashes "${f} ${h}\n")
  string(APPEND listed ", '${f}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 CONVOY_BUILD)
set(CONVOY_FILES ${listed})
configure_file(${WEB_SOURCE}/sw.js ${WEB_OUT}/sw.js @ONLY)
