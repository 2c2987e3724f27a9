// option_table.h — every key Tavrel.cfg knows, in the order the plug-in tries them,
// with its default, the system that reads it and the facts that the configuration
// checker and the reference read: unit, documented range, the key it pairs with and
// whether it takes one value or a list.
//
// One list serves the plug-in (option positions and defaults), the configuration
// checker and the configuration reference: each includes this file with its own
// TAVREL_OPTION(name, default, system, kind, unit, range, pairs, index) definition.
//
// kind   of the first value: 'f' flag or mode, 'p' panel index, 's' sound index,
//        'k' key number, 'n' number (time, speed, amount), 'l' list of numbers.
// unit   of the numbers: "ms", "s", "km/h", "m", "%", or an amount per unit of time
//        ("/s", "/min") in the train's own units, "MiB" for a file size; "" for none.
// range  the values the key is documented for: "a..b", "a.." (a or more), "" any.
//        A time whose range starts at 1 breaks its system at 0 or below.
// pairs  how the first value must stand to another key's: "<key", "<=key", or
//        "len=key" for a list with one value per value of the other key's list.
// index  "" when the key takes one value (further values, where read, are in
//        cli/option_docs.h); else what its list has one value for, from the first:
//        "power notch" (from notch 0), "gear" (from gear 1), "pickup", "power notch
//        or load step". Per position, a position beyond the list takes its last value.
// What any further values mean, and a line on each key for train authors, is in
// cli/option_docs.h, keyed by the same names.

#ifndef TAVREL_OPTION
#error "define TAVREL_OPTION(name, default, system, kind, unit, range, pairs, index) before including option_table.h"
#endif

// AWS and TPWS
TAVREL_OPTION(system, 0, "AWS and TPWS", 'f', "", "", "", "")
TAVREL_OPTION(awsindicator, -1, "AWS and TPWS", 'p', "", "", "", "")
TAVREL_OPTION(awswarningsound, -1, "AWS and TPWS", 's', "", "", "", "")
TAVREL_OPTION(awsclearsound, -1, "AWS and TPWS", 's', "", "", "", "")
TAVREL_OPTION(awsacknowledgekey, 0, "AWS and TPWS", 'k', "", "", "", "")
TAVREL_OPTION(awsminspeed, 0, "AWS and TPWS", 'n', "km/h", "", "", "")
TAVREL_OPTION(awsdelay, 3000, "AWS and TPWS", 'n', "ms", "1..", "", "")
TAVREL_OPTION(awsindicatorappear, 0, "AWS and TPWS", 'f', "", "", "", "")
TAVREL_OPTION(awsbrakecancel, 0, "AWS and TPWS", 'f', "", "", "", "")
TAVREL_OPTION(tpwsindicator, -1, "AWS and TPWS", 'p', "", "", "", "")
TAVREL_OPTION(tpwsindicator2, -1, "AWS and TPWS", 'p', "", "", "", "")
TAVREL_OPTION(tpwsindicator3, -1, "AWS and TPWS", 'p', "", "", "", "")
TAVREL_OPTION(tpwswarningsound, -1, "AWS and TPWS", 's', "", "", "", "")
TAVREL_OPTION(tpwsresetkey, 0, "AWS and TPWS", 'k', "", "", "", "")
TAVREL_OPTION(tpwsoverridekey, -1, "AWS and TPWS", 'k', "", "", "", "")
TAVREL_OPTION(tpwsstopdelay, 60, "AWS and TPWS", 'n', "s", "0..", "", "")
TAVREL_OPTION(tpwsoverridelifetime, 60, "AWS and TPWS", 'n', "s", "1..", "", "")
TAVREL_OPTION(tpwsbrakecancel, 0, "AWS and TPWS", 'f', "", "", "", "")
TAVREL_OPTION(startuptest, 0, "AWS and TPWS", 'f', "", "", "", "")
// overspeed control
TAVREL_OPTION(overspeedcontrol, 0, "overspeed control", 'f', "", "", "", "")
TAVREL_OPTION(warningspeed, -1, "overspeed control", 'n', "km/h", "", "<=overspeed", "")
TAVREL_OPTION(overspeed, 1000, "overspeed control", 'n', "km/h", "", "", "")
TAVREL_OPTION(safespeed, 0, "overspeed control", 'n', "km/h", "", "<warningspeed", "")
TAVREL_OPTION(overspeedindicator, -1, "overspeed control", 'p', "", "", "", "")
TAVREL_OPTION(overspeedalarm, -1, "overspeed control", 's', "", "", "", "")
// vigilance device
TAVREL_OPTION(vigilance, 0, "vigilance device", 'f', "", "", "", "")
TAVREL_OPTION(vigilancelamp, -1, "vigilance device", 'p', "", "", "", "")
TAVREL_OPTION(vigilancealarm, -1, "vigilance device", 's', "", "", "", "")
TAVREL_OPTION(vigilancekey, 2, "vigilance device", 'k', "", "", "", "")
TAVREL_OPTION(vigilanceinterval, 60000, "vigilance device", 'l', "ms", "1..", "", "power notch")
TAVREL_OPTION(vigilancedelay1, 3000, "vigilance device", 'n', "ms", "1..", "", "")
TAVREL_OPTION(vigilancedelay2, 3000, "vigilance device", 'n', "ms", "1..", "", "")
TAVREL_OPTION(independentvigilance, 0, "vigilance device", 'f', "", "", "", "")
TAVREL_OPTION(vigilanceinactivespeed, 0, "vigilance device", 'n', "km/h", "-2..", "", "")
TAVREL_OPTION(vigilancecancellable, 0, "vigilance device", 'f', "", "", "", "")
TAVREL_OPTION(vigilanceautorelease, 0, "vigilance device", 'f', "", "", "", "")
// power supply gaps
TAVREL_OPTION(powergapbehaviour, 0, "power supply gaps", 'f', "", "", "", "")
TAVREL_OPTION(powerpickuppoints, 0, "power supply gaps", 'l', "m", "", "", "pickup")
TAVREL_OPTION(powerindicator, -1, "power supply gaps", 'p', "", "", "", "")
// doors
TAVREL_OPTION(doorpowerlock, 0, "doors", 'f', "", "", "", "")
TAVREL_OPTION(doorapplybrake, 0, "doors", 'f', "", "", "", "")
// handle interlocks
TAVREL_OPTION(tractioninterlock, 0, "handle interlocks", 'f', "", "", "", "")
TAVREL_OPTION(neutralrvrbrake, 0, "handle interlocks", 'f', "", "", "", "")
TAVREL_OPTION(reversercontrol, 0, "handle interlocks", 'f', "", "", "", "")
// host interface
TAVREL_OPTION(reverserindex, -1, "host interface", 'p', "", "", "", "")
// handle interlocks
TAVREL_OPTION(effectivervrindex, -1, "handle interlocks", 'p', "", "", "", "")
// power-off reminder
TAVREL_OPTION(reminderindicator, -1, "power-off reminder", 'p', "", "", "", "")
TAVREL_OPTION(reminderkey, -1, "power-off reminder", 'k', "", "", "", "")
// wipers and rain
TAVREL_OPTION(wiperindex, -1, "wipers and rain", 'p', "", "", "", "")
TAVREL_OPTION(wiperrate, 1000, "wipers and rain", 'n', "ms", "100..", "", "")
TAVREL_OPTION(wiperholdposition, 0, "wipers and rain", 'n', "", "0..100", "", "")
TAVREL_OPTION(wiperdelay, 0, "wipers and rain", 'n', "ms", "0..", "", "")
TAVREL_OPTION(wiperonkey, 5, "wipers and rain", 'k', "", "", "", "")
TAVREL_OPTION(wiperoffkey, 6, "wipers and rain", 'k', "", "", "", "")
TAVREL_OPTION(wipersound, -1, "wipers and rain", 's', "", "", "", "")
TAVREL_OPTION(dropstartindex, 0, "wipers and rain", 'p', "", "", "", "")
TAVREL_OPTION(numberofdrops, 0, "wipers and rain", 'n', "", "0..256", "", "")
TAVREL_OPTION(dropsound, -1, "wipers and rain", 's', "", "", "", "")
// travel meter
TAVREL_OPTION(travelmetermode, -1, "travel meter", 'f', "", "", "", "")
TAVREL_OPTION(travelmeter100, -1, "travel meter", 'p', "", "", "", "")
TAVREL_OPTION(travelmeter10, -1, "travel meter", 'p', "", "", "", "")
TAVREL_OPTION(travelmeter1, -1, "travel meter", 'p', "", "", "", "")
TAVREL_OPTION(travelmeter01, -1, "travel meter", 'p', "", "", "", "")
TAVREL_OPTION(travelmeter001, -1, "travel meter", 'p', "", "", "", "")
// traction frame
TAVREL_OPTION(traction, 0, "traction", 'f', "", "", "", "")
TAVREL_OPTION(automatic, -1, "traction", 'k', "", "", "", "")
TAVREL_OPTION(automaticindicator, -1, "traction", 'p', "", "", "", "")
TAVREL_OPTION(ammeter, -1, "traction", 'p', "", "", "", "")
TAVREL_OPTION(ammetervalues, 0, "traction", 'l', "", "", "", "power notch")
// fuel (diesel and steam)
TAVREL_OPTION(fuelconsumption, 0, "fuel", 'l', "/s", "", "", "power notch")
TAVREL_OPTION(fuelcapacity, 1, "fuel", 'n', "", "0..", "", "")
TAVREL_OPTION(fuelstartamount, 1, "fuel", 'n', "", "0..", "<=fuelcapacity", "")
TAVREL_OPTION(fuelfillspeed, 50, "fuel", 'n', "/s", "0..", "", "")
TAVREL_OPTION(fuelindicator, -1, "fuel", 'p', "", "", "", "")
// diesel gearbox
TAVREL_OPTION(gearratios, 0, "diesel gearbox", 'l', "", "", "", "gear")
TAVREL_OPTION(gearfadeinrange, 0, "diesel gearbox", 'l', "", "0..1000", "len=gearratios", "gear")
TAVREL_OPTION(gearfadeoutrange, 0, "diesel gearbox", 'l', "", "0..1000", "len=gearratios", "gear")
TAVREL_OPTION(gearindicator, -1, "diesel gearbox", 'p', "", "", "", "")
TAVREL_OPTION(gearupkey, 3, "diesel gearbox", 'k', "", "", "", "")
TAVREL_OPTION(geardownkey, 4, "diesel gearbox", 'k', "", "", "", "")
TAVREL_OPTION(gearchangesound, -1, "diesel gearbox", 's', "", "", "", "")
TAVREL_OPTION(tachometer, -1, "diesel gearbox", 'p', "", "", "", "")
// heating and overheat
TAVREL_OPTION(heatingpart, 0, "engine temperature", 'f', "", "", "", "")
TAVREL_OPTION(heatingrate, 0, "engine temperature", 'l', "/s", "", "", "power notch or load step")
TAVREL_OPTION(overheatwarn, 0, "engine temperature", 'n', "", "", "", "")
TAVREL_OPTION(overheat, 0, "engine temperature", 'n', "", "", "", "")
TAVREL_OPTION(overheatresult, 0, "engine temperature", 'f', "", "", "", "")
TAVREL_OPTION(thermometer, -1, "engine temperature", 'p', "", "", "", "")
TAVREL_OPTION(overheatindicator, -1, "engine temperature", 'p', "", "", "", "")
TAVREL_OPTION(overheatalarm, -1, "engine temperature", 's', "", "", "", "")
// steam locomotive
TAVREL_OPTION(cutoffmax, 75, "steam locomotive", 'n', "%", "0..100", "", "")
TAVREL_OPTION(cutoffmin, -55, "steam locomotive", 'n', "%", "-100..0", "<cutoffmax", "")
TAVREL_OPTION(cutoffineffective, 15, "steam locomotive", 'n', "%", "0..100", "<cutoffmax", "")
TAVREL_OPTION(cutoffratiobase, 30, "steam locomotive", 'n', "km/h", "0..", "", "")
TAVREL_OPTION(cutoffratio, 10, "steam locomotive", 'n', "", "", "", "")
TAVREL_OPTION(cutoffdeviation, 8, "steam locomotive", 'n', "%", "0..", "", "")
TAVREL_OPTION(cutoffincreasekey, 5, "steam locomotive", 'k', "", "", "", "")
TAVREL_OPTION(cutoffdecreasekey, 6, "steam locomotive", 'k', "", "", "", "")
TAVREL_OPTION(cutoffchangespeed, 40, "steam locomotive", 'n', "ms", "0..", "", "")
TAVREL_OPTION(cutoffindicator, -1, "steam locomotive", 'p', "", "", "", "")
TAVREL_OPTION(regulatorpressureuse, 32, "steam locomotive", 'n', "/s", "0..", "", "")
TAVREL_OPTION(boilermaxpressure, 20000, "steam locomotive", 'n', "", "1..", "<boilerblowoffpressure", "")
TAVREL_OPTION(boilerminpressure, 12000, "steam locomotive", 'n', "", "0..", "<boilermaxpressure", "")
TAVREL_OPTION(boilerblowoffpressure, 21000, "steam locomotive", 'n', "", "1..", "", "")
TAVREL_OPTION(boilerpressureindicator, -1, "steam locomotive", 'p', "", "", "", "")
TAVREL_OPTION(boilermaxwaterlevel, 16000, "steam locomotive", 'n', "", "1..", "", "")
TAVREL_OPTION(boilerwatertosteamrate, 1500, "steam locomotive", 'n', "/min", "1..60000", "", "")
TAVREL_OPTION(boilerwaterlevelindicator, -1, "steam locomotive", 'p', "", "", "", "")
TAVREL_OPTION(injectorrate, 100, "steam locomotive", 'n', "/s", "0..", "", "")
TAVREL_OPTION(injectorindicator, -1, "steam locomotive", 'p', "", "", "", "")
TAVREL_OPTION(injectortogglekey, -1, "steam locomotive", 'k', "", "", "", "")
// doors and horn lamps
TAVREL_OPTION(doorindicator, -1, "doors", 'p', "", "", "", "")
TAVREL_OPTION(klaxonindicator, -1, "horn lamp", 'p', "", "", "", "")
// diesel gearbox
TAVREL_OPTION(gearloopsound, -1, "diesel gearbox", 's', "", "", "", "")
// fuel
TAVREL_OPTION(fuelfillindicator, -1, "fuel", 'p', "", "", "", "")
// custom lamps
TAVREL_OPTION(customindicators, -1, "custom lamps", 'k', "", "", "", "")
// wipers
TAVREL_OPTION(wiperindicator, -1, "wipers and rain", 'p', "", "", "", "")
// PZB90
TAVREL_OPTION(pzb90, 0, "PZB90", 'f', "", "", "", "")
TAVREL_OPTION(pzb90bluelamp, -1, "PZB90", 'p', "", "", "", "")
TAVREL_OPTION(pzb90yellowlamp, -1, "PZB90", 'p', "", "", "", "")
TAVREL_OPTION(pzb90redlamp, -1, "PZB90", 'p', "", "", "", "")
TAVREL_OPTION(pzb90key, -1, "PZB90", 'k', "", "", "", "")
TAVREL_OPTION(pzb90sound, -1, "PZB90", 's', "", "", "", "")
// speed selector
TAVREL_OPTION(speedselectorkey, -1, "speed selector", 'k', "", "", "", "")
TAVREL_OPTION(speedselectorspeeds, 0, "speed selector", 'l', "km/h", "", "", "power notch")
// record of a drive
TAVREL_OPTION(record, 0, "record", 'f', "", "", "", "")
TAVREL_OPTION(recordlimit, 64, "record", 'n', "MiB", "1..4096", "", "")
