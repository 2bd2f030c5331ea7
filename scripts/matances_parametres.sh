#!/bin/sh
# kill -9 at random moments of installer runs whose package brings its own
# Orvalis.par, each followed by a rerun that must leave the user's keys in
# Orvalis.par (or fail naming where they are): the CI row's loop at full
# size. Usage: scripts/matances_parametres.sh [KILLS [ENTRIES]] (200, 100);
# PROVA_LLAVOR=N replays a seed. Run from the repository with the ci build.
set -eu
vegades=${1:-200}
entrades=${2:-100}
proves=${PROVES:-build/ci/proves/proves_inst_vxr}
PROVA_MATANCES_PARAMETRES="$entrades,$vegades" exec "$proves" \
    --gtest_filter='ProvaParametresUsuari.SurviveKillsAtRandomMomentsOfAPackageWithItsOwnParameterFile'
