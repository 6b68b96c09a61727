# The report page of kestan-tools carries its scripts inside it, so it opens
# without a network connection. The graph library comes from npm: `npm ci`
# installs the version in web/package-lock.json into the build directory at
# configure time, and the build turns it, with the page's own script and style,
# into a generated source (WebAssets.cpp).
set(KESTAN_CYTOSCAPE_JS "" CACHE FILEPATH
  "cytoscape.min.js to embed in report pages (empty: npm ci from web/package-lock.json)")

set(_web_src ${PROJECT_SOURCE_DIR}/web)
if(KESTAN_CYTOSCAPE_JS STREQUAL "")
  set(_web_dir ${PROJECT_BINARY_DIR}/web)
  set(_cytoscape ${_web_dir}/node_modules/cytoscape/dist/cytoscape.min.js)
  set(_stamp ${_web_dir}/package-lock.json)
  # Install again only when the lock file changed.
  set(_fresh FALSE)
  if(EXISTS ${_cytoscape} AND EXISTS ${_stamp})
    file(SHA256 ${_stamp} _have)
    file(SHA256 ${_web_src}/package-lock.json _want)
    if(_have STREQUAL _want)
      set(_fresh TRUE)
    endif()
  endif()
  if(NOT _fresh)
    find_program(KESTAN_NPM npm)
    if(NOT KESTAN_NPM)
      message(FATAL_ERROR "npm not found: kestan-tools embeds the graph library (npm package 'cytoscape') in "
        "its report pages. Install npm (the Debian package 'npm', or run tools/install-deps.sh), or run "
        "'npm ci' in web/ elsewhere and configure with -DKESTAN_CYTOSCAPE_JS=/path/to/cytoscape.min.js")
    endif()
    file(MAKE_DIRECTORY ${_web_dir})
    file(COPY ${_web_src}/package.json DESTINATION ${_web_dir})
    file(REMOVE ${_stamp})
    configure_file(${_web_src}/package-lock.json ${_web_dir}/package-lock.json.pending COPYONLY)
    file(RENAME ${_web_dir}/package-lock.json.pending ${_stamp})
    message(STATUS "npm ci in ${_web_dir} (the graph library of the report page)")
    execute_process(COMMAND ${KESTAN_NPM} ci --ignore-scripts --no-audit --no-fund
      WORKING_DIRECTORY ${_web_dir} RESULT_VARIABLE _npm_status OUTPUT_VARIABLE _npm_out ERROR_VARIABLE _npm_out)
    if(NOT _npm_status EQUAL 0 OR NOT EXISTS ${_cytoscape})
      file(REMOVE ${_stamp})
      message(FATAL_ERROR "'npm ci' in ${_web_dir} failed (${_npm_status}):\n${_npm_out}\n"
        "It installs the graph library of the report page from web/package-lock.json and needs the npm "
        "registry once; or configure with -DKESTAN_CYTOSCAPE_JS=/path/to/cytoscape.min.js")
    endif()
  endif()
else()
  set(_cytoscape ${KESTAN_CYTOSCAPE_JS})
  if(NOT EXISTS ${_cytoscape})
    message(FATAL_ERROR "KESTAN_CYTOSCAPE_JS: no file ${_cytoscape}")
  endif()
endif()

# The browser tests read exported graphs with the same library.
set(KESTAN_CYTOSCAPE_LIB ${_cytoscape} CACHE INTERNAL "")
set(KESTAN_WEB_ASSETS_CPP ${PROJECT_BINARY_DIR}/generated/WebAssets.cpp)
set(_web_inputs ${_cytoscape} ${_web_src}/report.js ${_web_src}/report.css)
add_custom_command(OUTPUT ${KESTAN_WEB_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${KESTAN_WEB_ASSETS_CPP} -DCYTOSCAPE=${_cytoscape}
    -DSCRIPT=${_web_src}/report.js -DSTYLE=${_web_src}/report.css -P ${PROJECT_SOURCE_DIR}/cmake/EmbedWeb.cmake
  DEPENDS ${_web_inputs} ${PROJECT_SOURCE_DIR}/cmake/EmbedWeb.cmake
  COMMENT "Embedding the report page's scripts")
