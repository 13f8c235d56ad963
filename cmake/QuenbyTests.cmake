# One recipe for every GoogleTest program: linked with the core and the shared test helpers, told
# where the source and build trees are, its cases found by ctest when the tests run and each run
# with the test environment (fixture folder, source folder, offscreen platform).
#
# quenby_add_gtest(<target> SOURCES <files...> LABEL <label>
#                  [LIBRARIES <libraries...>] [DEPENDS <targets...>] [NEEDS_FIXTURES])
#   LIBRARIES       further libraries to link (the HTTP server of the update check's tests)
#   DEPENDS         programs the tests run, built before them
#   NEEDS_FIXTURES  the cases read the audio and picture fixtures made by make_fixtures
include(GoogleTest)

function(quenby_add_gtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NEEDS_FIXTURES" "LABEL" "SOURCES;LIBRARIES;DEPENDS")
    if(NOT arg_SOURCES OR NOT arg_LABEL)
        message(FATAL_ERROR "quenby_add_gtest(${target}): SOURCES and LABEL are required")
    endif()
    add_executable(${target} ${arg_SOURCES})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE quenby_core quenby_test_support ${arg_LIBRARIES}
        GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        QUENBY_BINARY_DIR="${CMAKE_BINARY_DIR}" QUENBY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(arg_DEPENDS)
        add_dependencies(${target} ${arg_DEPENDS})
    endif()
    set(fixtures)
    if(arg_NEEDS_FIXTURES)
        set(fixtures FIXTURES_REQUIRED audio_fixtures)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${fixtures} ENVIRONMENT "${QUENBY_TEST_ENV}" LABELS ${arg_LABEL} TIMEOUT 300)
endfunction()
