# Fails when a row-loop unit's object (pixels/row_loops_<set>.cpp) defines a weak symbol that
# another object of the module defines too. The linker keeps one copy of such a symbol for every
# caller, and the copy it keeps may be the one built for an instruction set that the caller's
# processor lacks. Optimisation hides most such symbols by inlining them, so a debug (-O0) build
# shows the most; the suite runs this in every preset it is built in.
#
# This is why each row-loop unit compiles everything it uses inside a namespace of its own set
# (the pixels/row_loops_*.inc files are included only there), touches the row types it shares
# with the rest of the module (the pixel policies, the hatch and mask rows, Source_Row) only
# through their data, and calls no function template of the standard library.
# Run as cmake -DNM=<nm> -DOBJECTS=<file naming one object per line> -P.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${OBJECTS} objects)
set(unit_pattern "/row_loops_[a-z0-9]+\\.cpp\\.o(bj)?$")

# Weak definitions are W (functions), V (objects) and u (unique objects, GNU). DW.ref.* are
# the exception-handling personality's references, the same data in every object.
function(weak_symbols object result)
    execute_process(COMMAND ${NM} --defined-only -P ${object} OUTPUT_VARIABLE listing
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${object}: ${errors}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    set(weak "")
    set(tables "")
    foreach(line ${lines})
        if(line MATCHES "^([^ ]+) ([WVu]) ")
            # Kept before the next match, which resets CMAKE_MATCH_1.
            set(symbol ${CMAKE_MATCH_1})
            if(NOT symbol MATCHES "^DW\\.ref\\.")
                list(APPEND weak ${symbol})
            endif()
        elseif(line MATCHES "^([a-z0-9_]+_row_loops) [DdRrBb] ")
            list(APPEND tables ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${result} ${weak} PARENT_SCOPE)
    set(${result}_tables ${tables} PARENT_SCOPE)
endfunction()

set(units "")
set(tables_seen "")
foreach(object ${objects})
    weak_symbols(${object} symbols)
    set(weak_of_${object} ${symbols})
    foreach(symbol ${symbols})
        # A key without characters that CMake variable names reject.
        string(MD5 key "${symbol}")
        list(APPEND objects_of_${key} ${object})
    endforeach()
    if(object MATCHES "${unit_pattern}")
        list(APPEND units ${object})
        list(APPEND tables_seen ${symbols_tables})
    endif()
endforeach()

# A listing that matched nothing would pass every build: each table must be seen where it is
# defined, and the reference table is defined on every architecture.
if(NOT "reference_row_loops" IN_LIST tables_seen)
    message(FATAL_ERROR "no row-loop unit among the objects defines reference_row_loops: "
                        "the objects or their listing were not read")
endif()

set(faults "")
foreach(unit ${units})
    get_filename_component(unit_name ${unit} NAME)
    foreach(symbol ${weak_of_${unit}})
        string(MD5 key "${symbol}")
        set(others ${objects_of_${key}})
        list(REMOVE_ITEM others ${unit})
        if(others)
            set(names "")
            foreach(other ${others})
                get_filename_component(other_name ${other} NAME)
                list(APPEND names ${other_name})
            endforeach()
            list(JOIN names ", " names)
            list(APPEND faults "${unit_name}: ${symbol} (also in ${names})")
        endif()
    endforeach()
endforeach()
if(faults)
    list(LENGTH faults count)
    list(JOIN faults "\n  " report)
    # Demangled, where the tool is at hand, so that the report names the functions.
    find_program(CXXFILT NAMES c++filt)
    if(CXXFILT)
        string(RANDOM LENGTH 8 tag)
        set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/weak_symbols_${tag}.txt)
        file(WRITE ${listing_file} "${report}")
        execute_process(COMMAND ${CXXFILT} INPUT_FILE ${listing_file} OUTPUT_VARIABLE report)
        file(REMOVE ${listing_file})
    endif()
    message(FATAL_ERROR "${count} weak symbols of row-loop units defined elsewhere too:\n  "
                        "${report}")
endif()
list(LENGTH units unit_count)
message(STATUS "${unit_count} row-loop units share no weak symbol: ${tables_seen}")
