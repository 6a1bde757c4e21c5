# Scenario runs of dovrane-sim, as a pilot would start them: the program
# loads the autopilot module the build made and flies the scenario.
if(TARGET dovrane-sim)
  # Opens the panel through the custom command, holds and releases U, coasts:
  # the run ends as expected and the status line transcript is printed.
  add_test(NAME sim_scenario_engage_coast
    COMMAND dovrane-sim ${DOVRANE_SCENARIO_DIR}/engage-coast.scn --summary --transcript)
  set_tests_properties(sim_scenario_engage_coast PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[ +[0-9]+\\.[0-9][0-9]\\] Orienting.*result=timeout.*expectation_met=1"
    TIMEOUT 120)

  # The airframe's limits: a pilot's dive past the dynamic pressure and load
  # of the vessel file, and the gear out above its speed, are each recorded
  # with its own cause and fail the expectation (hunts a limit the world
  # stops counting, or a flight past one still judged as expected).
  foreach(case dive-overstress:overstress gear-overspeed:gear_overspeed)
    string(REPLACE ":" ";" case "${case}")
    list(GET case 0 flight)
    list(GET case 1 cause)
    add_test(NAME sim_scenario_limit_${flight}
      COMMAND dovrane-sim ${DOVRANE_SCENARIO_DIR}/${flight}.scn --summary)
    set_tests_properties(sim_scenario_limit_${flight} PROPERTIES
      PASS_REGULAR_EXPRESSION "result=timeout\nexpected=time_limit\nexpectation_met=0\n.*limits_exceeded=${cause}\n"
      TIMEOUT 60)
  endforeach()

  # A typo is refused before anything flies: file:line: reason, exit status 2.
  add_test(NAME sim_scenario_typo_refused
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:dovrane-sim>
            -DSCENARIO=${DOVRANE_SCENARIO_DIR}/bad/typo.scn
            -DEXPECT_STATUS=2
            "-DEXPECT_STDERR=bad/typo\\.scn:5: unknown keyword 'strat'"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/run_expect_status.cmake)
  set_tests_properties(sim_scenario_typo_refused PROPERTIES TIMEOUT 60)
  # The panel over the default base: every button, edit field and list used
  # by the pilot, then Kennedy runway 15 selected with its cones and the
  # surveyed burn thrusters of the simulated orbiter.
  add_test(NAME sim_scenario_panel_kennedy
    COMMAND dovrane-sim ${DOVRANE_SCENARIO_DIR}/panel-kennedy.scn --summary --dump-state --quiet)
  set_tests_properties(sim_scenario_panel_kennedy PROPERTIES
    PASS_REGULAR_EXPRESSION "expectation_met=1.*eiDistance=8060000.*burnGroup=0.*baseIndex=1\nrunwayIndex=0.*hacRadius=5556\nrunwayBearing=2\\.6205.*runwayEntryCount=2"
    TIMEOUT 120)

  # The orbital half, on its own: the whole orbital sequence of the status
  # line, the entry interface reached in the entry attitude (angle of attack
  # within 2 deg of 40 deg, bank within 5 deg of 0).
  add_test(NAME sim_scenario_orbit_to_ei
    COMMAND dovrane-sim ${DOVRANE_SCENARIO_DIR}/orbit-to-ei.scn --summary --transcript)
  set_tests_properties(sim_scenario_orbit_to_ei PROPERTIES
    PASS_REGULAR_EXPRESSION "Too Wide.*Past Ldg.*Orienting, Dist.*Waiting for Burn.*Burning.*\\] Orienting for EI\n.*Setting Pitch Rate.*Coasting to EI.*Orienting for EI Dist.*result=ei_reached.*ei_aoa=(3[89]|4[01])[.0-9]*\nei_bank=-?([0-4]|[0-4]\\.[0-9]*|[0-9.]+e-[0-9]+)\nei_predicted_latitude.*ei_predicted_error=[0-9]"
    TIMEOUT 300)

  # The five flights to a stop: from final approach (the approach-phase
  # check starts it there), from the HAC (the check starts the turn), from
  # TAEM (supersonic), from the entry interface 8 064 km before Kennedy
  # runway 15, and the whole flight from a 300 km orbit through the burn and
  # the entry attitude (the default of `make run`). Each passes only when the
  # vessel stops on the runway surface after a touchdown with the gear down
  # and a sink rate below 3 m/s; a flight that lands off the runway, hard,
  # gear up or never stops fails. They hunt faults of the profile and of the
  # signs of guidance and control that only a whole flight shows. The HAC
  # flight flies once more from a host folder laid out as a stock install
  # (data/stock-host: no ConfigDir, the bases listed by folder).
  # Then the final and the HAC flights at the two sites well above the sea,
  # Edwards (702 m) and White Sands (1 193 m): every height of the approach
  # and landing over the runway's own elevation, read from the host. They
  # pass with the sink below 2 m/s and the runway's ground where the world's
  # terrain puts it; flown with heights over the mean radius they meet the
  # ground kilometres short, gear up.
  foreach(flight final-to-stop hac-to-stop taem-to-stop ei-to-stop deorbit-to-stop stock-hac-to-stop
                 edwards-final-to-stop edwards-hac-to-stop whitesands-final-to-stop whitesands-hac-to-stop)
    set(sink_units "[0-2]")
    set(site_ground "")
    if(flight MATCHES "^(edwards|whitesands)-")
      set(sink_units "[0-1]")
      set(site_ground ".*runway_elevation=(701\\.6496|1192\\.6824)\n")
    endif()
    add_test(NAME sim_scenario_${flight}
      COMMAND dovrane-sim ${DOVRANE_SCENARIO_DIR}/${flight}.scn --summary --quiet)
    set_tests_properties(sim_scenario_${flight} PROPERTIES
      PASS_REGULAR_EXPRESSION "result=stopped\nexpected=stopped\nexpectation_met=1\n.*touchdown_sink=-?(${sink_units}(\\.[0-9]*)?|[0-9.]+e-[0-9]+)\n.*touchdown_hard=0\ntouchdown_gear_down=1\n.*on_runway=1\n${site_ground}"
      TIMEOUT 300)
  endforeach()

  # Hunts a stock host's base files read other than data/host's: the HAC
  # flight from data/stock-host touches down and stops where the same flight
  # from data/host does, to the metre.
  add_test(NAME sim_scenario_stock_host_same_stop
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:dovrane-sim>
            -DSCENARIO_A=${DOVRANE_SCENARIO_DIR}/hac-to-stop.scn
            -DSCENARIO_B=${DOVRANE_SCENARIO_DIR}/stock-hac-to-stop.scn
            "-DFIELDS=touchdown_along,touchdown_across,stop_along,stop_across"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/run_same_flight.cmake)
  set_tests_properties(sim_scenario_stock_host_same_stop PROPERTIES TIMEOUT 300)

  # The readable run of the default output: the header names the scenario,
  # the start, the site and the runway; one line per phase as it begins
  # (no status-line flood); the outcome and the table with units.
  add_test(NAME sim_scenario_readable_output
    COMMAND dovrane-sim ${DOVRANE_SCENARIO_DIR}/final-to-stop.scn)
  set_tests_properties(sim_scenario_readable_output PROPERTIES
    PASS_REGULAR_EXPRESSION "^Dovrane flight: [^\n]*final-to-stop\\.scn\n  start     in the air at 3\\.0 km[^\n]*\n  host      step 0\\.02 s[^\n]*\n  site      Kennedy, runway RW15, 4586 m long\n.*s  final \\(outer glideslope\\) [^\n]*\n[^\\[]*s  touchdown \\(sink [^\n]*\n.*s  stopped \\(at rest\\) [^\n]*\n\nOutcome: stopped on the runway \\(Kennedy RW15\\)[^\n]*as expected.*touchdown past the threshold +[0-9.]+  m\n.*speed-up over real time"
    FAIL_REGULAR_EXPRESSION "\\] Final  GS"
    TIMEOUT 120)

  # The flight report of a short flight: every figure, and the touchdown and
  # stop points it shows are the summary's; bad logs refused with exit 2.
  if(DOVRANE_REPORT_PYTHON)
    add_test(NAME sim_flight_report
      COMMAND ${DOVRANE_REPORT_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/flight_report_test.py $<TARGET_FILE:dovrane-sim>)
    set_tests_properties(sim_flight_report PROPERTIES TIMEOUT 300)

    # The report page in a real browser (Debian's chromium, headless): it
    # loads without error and shows every figure at its size; the full-page
    # screenshot stays in the build folder (report-browser.png).
    find_program(DOVRANE_CHROMIUM NAMES chromium chromium-browser)
    if(NOT DOVRANE_CHROMIUM)
      set(DOVRANE_CHROMIUM chromium) # the test then says what to install
    endif()
    add_test(NAME sim_flight_report_in_browser
      COMMAND ${DOVRANE_REPORT_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/report_browser_test.py
              $<TARGET_FILE:dovrane-sim> ${DOVRANE_CHROMIUM} ${CMAKE_BINARY_DIR}/report-browser.png)
    set_tests_properties(sim_flight_report_in_browser PROPERTIES TIMEOUT 300)
  endif()

  # --quiet leaves only the outcome and the table: not even a blank line before them.
  add_test(NAME sim_scenario_quiet_output
    COMMAND dovrane-sim ${DOVRANE_SCENARIO_DIR}/final-to-stop.scn --quiet)
  set_tests_properties(sim_scenario_quiet_output PROPERTIES
    PASS_REGULAR_EXPRESSION "^Outcome: stopped on the runway" TIMEOUT 120)

  # What cannot be flown is refused before anything flies, exit status 2:
  # a device without end (refused as no regular file, not read until memory
  # runs out) and a folder given as the scenario. --help is asked-for output: stdout,
  # exit status 0.
  foreach(refusal "zero|/dev/zero|/dev/zero:0: not a regular file|2|^$"
                  "folder|${DOVRANE_SCENARIO_DIR}/bad|/bad:0: a folder, not a scenario file|2|^$"
                  "help|--help|^$|0|^usage: dovrane-sim")
    string(REPLACE "|" ";" refusal "${refusal}")
    list(GET refusal 0 name)
    list(GET refusal 1 input)
    list(GET refusal 2 stderr)
    list(GET refusal 3 status)
    list(GET refusal 4 stdout)
    add_test(NAME sim_scenario_refused_${name}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:dovrane-sim> -DSCENARIO=${input} -DEXPECT_STATUS=${status}
              "-DEXPECT_STDERR=${stderr}" "-DEXPECT_STDOUT=${stdout}"
              -P ${CMAKE_CURRENT_SOURCE_DIR}/run_expect_status.cmake)
    set_tests_properties(sim_scenario_refused_${name} PROPERTIES TIMEOUT 60)
  endforeach()
  # A scenario named without ".scn", from a folder that does not hold it, is
  # found in the repository's scenarios/.
  add_test(NAME sim_scenario_named_without_extension
    COMMAND dovrane-sim panel-kennedy --summary --quiet WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(sim_scenario_named_without_extension PROPERTIES
    PASS_REGULAR_EXPRESSION "expectation_met=1" TIMEOUT 120)

  # The date does not change a flight over the turning planet: the flight
  # from the entry interface at MJD 1e9 ends where it ends at MJD 60676 (the
  # world's clock keeps whole days and seconds, so the rotation is exact).
  file(READ ${DOVRANE_SCENARIO_DIR}/ei-to-stop.scn ei_to_stop)
  string(REPLACE "../data/" "${DOVRANE_DATA_DIR}/" ei_to_stop "${ei_to_stop}")
  foreach(date 60676 1e9)
    string(REGEX REPLACE "\nmjd [^\n]*" "\nmjd ${date}" dated "${ei_to_stop}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/dated/ei-to-stop-mjd-${date}.scn "${dated}")
  endforeach()
  add_test(NAME sim_scenario_ei_to_stop_any_date
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:dovrane-sim>
            -DSCENARIO_A=${CMAKE_CURRENT_BINARY_DIR}/dated/ei-to-stop-mjd-60676.scn
            -DSCENARIO_B=${CMAKE_CURRENT_BINARY_DIR}/dated/ei-to-stop-mjd-1e9.scn
            "-DFIELDS=touchdown_along,touchdown_across,stop_along,stop_across"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/run_same_flight.cmake)
  set_tests_properties(sim_scenario_ei_to_stop_any_date PROPERTIES TIMEOUT 300)

  # The flight envelope by host step, repeated: the five flights to a stop
  # at 0.2 s, 0.3 s and the envelope's edge (0.4 s, 24x time acceleration at
  # 60 frames per second) stop on the runway as at 0.02 s, touching down
  # below 2 m/s and stopping within 2 m of the centreline, without the
  # pilot's warning (tools/flight_envelope.sh measures the whole table of
  # sim/README.md). They hunt laws whose gains or rate terms do not meet a
  # long step: the yaw pair's sideslip swinging through the flare and the
  # rollout ending 3-8 m off the centreline.
  foreach(step 0.2 0.3 0.4)
    foreach(flight final-to-stop hac-to-stop taem-to-stop ei-to-stop deorbit-to-stop)
      file(READ ${DOVRANE_SCENARIO_DIR}/${flight}.scn text)
      string(REPLACE "../data/" "${DOVRANE_DATA_DIR}/" text "${text}")
      string(REGEX REPLACE "\nstep [^\n]*" "\nstep ${step}" text "${text}")
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/envelope/${flight}-step-${step}.scn "${text}")
      add_test(NAME sim_envelope_${flight}_step_${step}
        COMMAND dovrane-sim ${CMAKE_CURRENT_BINARY_DIR}/envelope/${flight}-step-${step}.scn --summary --quiet)
      set_tests_properties(sim_envelope_${flight}_step_${step} PROPERTIES LABELS envelope TIMEOUT 300
        PASS_REGULAR_EXPRESSION "result=stopped\nexpected=stopped\nexpectation_met=1\n.*touchdown_sink=-?([01](\\.[0-9]*)?|[0-9.]+e-[0-9]+)\n.*touchdown_hard=0\ntouchdown_gear_down=1\n.*stop_across=-?([01](\\.[0-9]*)?|[0-9.]+e-[0-9]+)\non_runway=1\n"
        FAIL_REGULAR_EXPRESSION "warning: step|Time acceleration too high")
    endforeach()
  endforeach()
  # Beyond the envelope the pilot is warned once, and the autopilot's status
  # line asks for less time acceleration while its laws fly on to the stop;
  # and a folder without the host files is refused before flying (the
  # autopilot would load no runway and fly nothing).
  file(READ ${DOVRANE_SCENARIO_DIR}/final-to-stop.scn text)
  string(REPLACE "../data/" "${DOVRANE_DATA_DIR}/" text "${text}")
  string(REGEX REPLACE "\nstep [^\n]*" "\nstep 0.5" stepped "${text}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/envelope/final-to-stop-step-0.5.scn "${stepped}")
  add_test(NAME sim_envelope_warning_beyond
    COMMAND dovrane-sim ${CMAKE_CURRENT_BINARY_DIR}/envelope/final-to-stop-step-0.5.scn --summary --quiet)
  set_tests_properties(sim_envelope_warning_beyond PROPERTIES TIMEOUT 120
    PASS_REGULAR_EXPRESSION "^dovrane-sim: warning: step 0.5 s is outside the flight envelope[^\n]*\nresult=stopped\n.*\nstatus=Time acceleration too high\n")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/envelope/empty-host)
  string(REGEX REPLACE "\nhost [^\n]*" "\nhost empty-host" hostless "${text}")
  string(REGEX REPLACE "\nexpect [^\n]*" "\nexpect crashed" hostless "${hostless}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/envelope/final-without-host-files.scn "${hostless}")
  add_test(NAME sim_refused_without_host_files
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:dovrane-sim>
            -DSCENARIO=${CMAKE_CURRENT_BINARY_DIR}/envelope/final-without-host-files.scn -DEXPECT_STATUS=2
            "-DEXPECT_STDERR=empty-host/Config/Earth.cfg': cannot open the host file"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/run_expect_status.cmake)
endif()
