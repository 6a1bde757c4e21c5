# Campaign runs of dovrane-sim (sim/campaign/run_campaign_test.cmake does each).
if(TARGET dovrane-sim)
  set(DOVRANE_CAMPAIGN_TEST ${CMAKE_CURRENT_LIST_DIR}/run_campaign_test.cmake)
  set(DOVRANE_CAMPAIGN_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/campaign)

  # Three shards through GNU parallel, merged: the single run's results.csv
  # to the byte (results.csv holds no wall time; timing.csv keeps those).
  add_test(NAME sim_campaign_shards_merge
    COMMAND ${CMAKE_COMMAND} -DMODE=shards -DPROGRAM=$<TARGET_FILE:dovrane-sim>
            -DCAMPAIGN=${DOVRANE_CAMPAIGN_FIXTURES}/shards.campaign
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/campaign-shards -P ${DOVRANE_CAMPAIGN_TEST})
  set_tests_properties(sim_campaign_shards_merge PROPERTIES TIMEOUT 300)

  # The standard campaign stopped by SIGTERM mid-way (one child stopped
  # with SIGSTOP first), then resumed by the same command: the uninterrupted
  # run's results.csv to the byte, no child left behind. A quarter of it (a
  # fortieth in the sanitizer build, whose flights are slower) keeps CI's time.
  if(DOVRANE_SANITIZE)
    set(DOVRANE_RESUME_SHARD 1/40)
  else()
    set(DOVRANE_RESUME_SHARD 1/4)
  endif()
  add_test(NAME sim_campaign_interrupted_resumed
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/sim/campaign_resume_test.sh $<TARGET_FILE:dovrane-sim>
            ${CMAKE_SOURCE_DIR}/campaigns/standard.campaign ${DOVRANE_RESUME_SHARD}
            ${CMAKE_CURRENT_BINARY_DIR}/campaign-resume)
  set_tests_properties(sim_campaign_interrupted_resumed PROPERTIES TIMEOUT 600 RUN_SERIAL ON)

  # Failed writes (a read-only folder, a full disk, --log /dev/full), damaged
  # and foreign shards, --out among the merged folders, oversized inputs:
  # each refused with its message and exit status, nothing half-written.
  add_test(NAME sim_campaign_bad_outputs_refused
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/sim/campaign_bad_output_test.sh $<TARGET_FILE:dovrane-sim>
            ${DOVRANE_CAMPAIGN_FIXTURES}/shards.campaign ${CMAKE_SOURCE_DIR}/scenarios/final-to-stop.scn
            ${CMAKE_CURRENT_BINARY_DIR}/campaign-bad-outputs)
  set_tests_properties(sim_campaign_bad_outputs_refused PROPERTIES TIMEOUT 300)

  # The Slurm script run as Slurm runs it: each task flies with the CPUs it
  # was given, its log goes under the results folder, a task without its
  # program says why, and the merged shards are one machine's results.
  add_test(NAME sim_campaign_sbatch
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/sim/campaign_sbatch_test.sh $<TARGET_FILE:dovrane-sim> ${CMAKE_SOURCE_DIR}
            ${DOVRANE_CAMPAIGN_FIXTURES}/shards.campaign ${CMAKE_CURRENT_BINARY_DIR}/campaign-sbatch)
  set_tests_properties(sim_campaign_sbatch PROPERTIES TIMEOUT 300)

  # Damaged host files (bases off the globe, runway ends that are no number
  # or far away, runways too short or long, binary files, a missing, empty or
  # damaged entry profile), in either layout: refused with file:line and
  # exit 2 by a flight and by a campaign, before anything flies.
  add_test(NAME sim_host_files_refused
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/sim/host_files_refused_test.sh $<TARGET_FILE:dovrane-sim>
            ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/host-files-refused)
  set_tests_properties(sim_host_files_refused PROPERTIES TIMEOUT 300)

  # A campaign's failing cases: readable files that fly the same flights,
  # with their flight reports, linked from the campaign page.
  add_test(NAME sim_campaign_failure_reports
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/sim/campaign_failure_report_test.sh $<TARGET_FILE:dovrane-sim>
            ${CMAKE_SOURCE_DIR}/scenarios/final-to-stop.scn ${CMAKE_CURRENT_BINARY_DIR}/campaign-failure-reports)
  set_tests_properties(sim_campaign_failure_reports PROPERTIES TIMEOUT 300)

  # What ties results to their inputs: a rerun with another module,
  # simulator, vessel or host file refused and the same inputs resumed to
  # the same bytes; forged and foreign journal and shard rows refused with
  # their line; a flight killed from outside flown again (twice at most);
  # FIFOs refused at once, the floors before the first flight, a merge's
  # lock, the report tool stopped with its runner, formula-like and mathtext
  # names, control characters in the KML track.
  add_test(NAME sim_campaign_results_trusted
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/sim/campaign_trust_test.sh $<TARGET_FILE:dovrane-sim>
            $<TARGET_FILE:dovrane_module> ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/campaign-trust
            "${DOVRANE_REPORT_PYTHON}")
  set_tests_properties(sim_campaign_results_trusted PROPERTIES TIMEOUT 300)

  # The campaign report tool: bad values of a results.csv refused as
  # PATH:LINE: reason with exit 2, no temporary folder left when stopped.
  if(DOVRANE_REPORT_PYTHON)
    add_test(NAME sim_campaign_report_bad_values
      COMMAND ${DOVRANE_REPORT_PYTHON} ${CMAKE_SOURCE_DIR}/tests/tools/campaign_report_test.py
              $<TARGET_FILE:dovrane-sim> ${DOVRANE_CAMPAIGN_FIXTURES}/shards.campaign)
    set_tests_properties(sim_campaign_report_bad_values PROPERTIES TIMEOUT 300)
  endif()

  # A range the world refuses, and a shard outside 1..N: exit 2, nothing flown.
  add_test(NAME sim_campaign_bad_range_refused
    COMMAND ${CMAKE_COMMAND} -DMODE=refused -DPROGRAM=$<TARGET_FILE:dovrane-sim>
            "-DARGS=--campaign;${DOVRANE_CAMPAIGN_FIXTURES}/bad-range.campaign"
            "-DEXPECT_STDERR=bad-range\\.campaign:6: density_scale reaches 0\\.3, beyond what the world takes"
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/campaign-bad-range -P ${DOVRANE_CAMPAIGN_TEST})
  add_test(NAME sim_campaign_bad_shard_refused
    COMMAND ${CMAKE_COMMAND} -DMODE=refused -DPROGRAM=$<TARGET_FILE:dovrane-sim>
            "-DARGS=--campaign;${DOVRANE_CAMPAIGN_FIXTURES}/shards.campaign;--shard;4/3"
            "-DEXPECT_STDERR=--shard K/N needs whole numbers with 1 <= K <= N, not '4/3'"
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/campaign-bad-shard -P ${DOVRANE_CAMPAIGN_TEST})
  set_tests_properties(sim_campaign_bad_range_refused sim_campaign_bad_shard_refused PROPERTIES TIMEOUT 60)

  # The wall limit by the flight's CPU time: a flight held off the CPU past
  # the limit flies on, one stopped for good is recorded hung (a release's
  # optimised flight of 0.2 s CPU under a 1 s limit: not in the sanitizer build).
  if(NOT DOVRANE_SANITIZE)
    add_test(NAME sim_campaign_wall_limit_counts_cpu_time
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/sim/campaign_wall_limit_test.sh $<TARGET_FILE:dovrane-sim>
              ${CMAKE_SOURCE_DIR}/scenarios/ei-to-stop.scn ${CMAKE_CURRENT_BINARY_DIR}/campaign-wall-limit)
    set_tests_properties(sim_campaign_wall_limit_counts_cpu_time PROPERTIES TIMEOUT 120)
  endif()

  # The shipped quick campaign against the floors that held when it was
  # made (a release's optimised flights: left out of the sanitizer build,
  # where the shard test covers the runner).
  if(NOT DOVRANE_SANITIZE)
    add_test(NAME sim_campaign_quick_floors
      COMMAND ${CMAKE_COMMAND} -DMODE=floors -DPROGRAM=$<TARGET_FILE:dovrane-sim>
              -DCAMPAIGN=${CMAKE_SOURCE_DIR}/campaigns/quick.campaign -DFLOORS=${CMAKE_SOURCE_DIR}/campaigns/quick.floors
              -DOUT=${CMAKE_CURRENT_BINARY_DIR}/campaign-quick -P ${DOVRANE_CAMPAIGN_TEST})
    set_tests_properties(sim_campaign_quick_floors PROPERTIES TIMEOUT 300)

    # The time-step campaign (host steps of 0.02-0.4 s, time acceleration up
    # to 24x at 60 frames per second) against its floors: hunts laws that do
    # not meet a long step, which set the vessel down off the centreline.
    add_test(NAME sim_campaign_timestep_floors
      COMMAND ${CMAKE_COMMAND} -DMODE=floors -DPROGRAM=$<TARGET_FILE:dovrane-sim>
              -DCAMPAIGN=${CMAKE_SOURCE_DIR}/campaigns/timestep.campaign
              -DFLOORS=${CMAKE_SOURCE_DIR}/campaigns/timestep.floors
              -DOUT=${CMAKE_CURRENT_BINARY_DIR}/campaign-timestep -P ${DOVRANE_CAMPAIGN_TEST})
    set_tests_properties(sim_campaign_timestep_floors PROPERTIES TIMEOUT 300)
  endif()
endif()
