// option_docs.h — what each key of Tavrel.cfg means to a train author, keyed by the
// names of plugin/option_table.h. The checker and the configuration reference are
// both built from these lines and that table.
//
// TAVREL_DOC(name, further, values, needs, meaning)
//   further  what the values after the first are: one letter per position from
//            the second on ('p' panel index, 's' sound index, 'k' key number,
//            'n' number, 't' time in ms above 0); a final '*' repeats the whole pattern, first value
//            included, for as long as the list goes; "" when only the first value
//            is read (or, for a list key, all values are plain numbers).
//   values   the first values the key gives a meaning of its own, "" for any.
//   needs    the setting without which the key does nothing: "key=a|b",
//            "key!=a" or "key>a"; "" when it always acts.
//   meaning  one line for the reference.

#if !defined(TAVREL_DOC) && !defined(TAVREL_SHOWS) && !defined(TAVREL_GAUGE)
#error "define TAVREL_DOC(name, further, values, needs, meaning), TAVREL_SHOWS(name, shows) or TAVREL_GAUGE(name) before including option_docs.h"
#endif

#ifdef TAVREL_DOC

// AWS and TPWS
TAVREL_DOC(system, "", "0 1 2 3", "", "which systems run: 0 none, 1 AWS, 2 AWS and TPWS, 3 TPWS train stop only")
TAVREL_DOC(awsindicator, "", "", "system=1|2", "panel index of the AWS indicator (0 dark, 1 shown)")
TAVREL_DOC(awswarningsound, "", "", "system=1|2", "sound index of the AWS horn")
TAVREL_DOC(awsclearsound, "", "", "system=1|2", "sound index of the AWS bell")
TAVREL_DOC(awsacknowledgekey, "p", "", "system=1|2", "key that acknowledges an AWS warning; optional panel index showing 1 while it is held")
TAVREL_DOC(awsminspeed, "", "", "system=1|2", "km/h at or below which every AWS beacon gives a warning")
TAVREL_DOC(awsdelay, "", "", "system=1|2", "ms to acknowledge an AWS warning before the brake applies")
TAVREL_DOC(awsindicatorappear, "", "0 1", "system=1|2", "1: the AWS indicator shows at the warning; 0: only after acknowledgement")
TAVREL_DOC(awsbrakecancel, "", "0 1 2", "system=1|2", "AWS brake release by the key: 0 at a standstill, 1 armed until the next standstill, 2 at once")
TAVREL_DOC(tpwsindicator, "t", "", "system=2|3", "panel index of the TPWS brake demand lamp; optional flash interval in ms")
TAVREL_DOC(tpwsindicator2, "t", "", "system=2|3", "panel index of the TPWS override lamp; optional flash interval in ms")
TAVREL_DOC(tpwsindicator3, "", "", "system=2|3", "panel index of a lamp lit only during the full start-up test")
TAVREL_DOC(tpwswarningsound, "", "", "system=2|3", "sound index of the TPWS brake demand warning")
TAVREL_DOC(tpwsresetkey, "", "", "system=2|3", "key that resets a TPWS brake demand")
TAVREL_DOC(tpwsoverridekey, "", "", "system=2|3", "key that starts a TPWS override")
TAVREL_DOC(tpwsstopdelay, "", "", "system=2|3", "seconds at a standstill before a TPWS brake can be released")
TAVREL_DOC(tpwsoverridelifetime, "", "", "system=2|3", "seconds after which an override ends by itself")
TAVREL_DOC(tpwsbrakecancel, "", "0 1 2", "system=2|3", "TPWS brake release by the key: 0 at a standstill after the delay, 1 armed, 2 at once")
TAVREL_DOC(startuptest, "", "0 1 2", "system!=0", "cab test when the reverser first leaves neutral: 0 none, 1 AWS horn, 2 full test")
// overspeed control
TAVREL_DOC(overspeedcontrol, "", "", "", "any value but 0 switches the overspeed control on")
TAVREL_DOC(warningspeed, "", "", "overspeedcontrol!=0", "km/h at or above which the overspeed lamp and alarm come on")
TAVREL_DOC(overspeed, "", "", "overspeedcontrol!=0", "km/h at or above which the full service brake is applied")
TAVREL_DOC(safespeed, "", "", "overspeedcontrol!=0", "km/h at or below which lamp, alarm and brake are released")
TAVREL_DOC(overspeedindicator, "", "", "overspeedcontrol!=0", "panel index of the overspeed lamp")
TAVREL_DOC(overspeedalarm, "", "", "overspeedcontrol!=0", "sound index of the overspeed alarm")
// vigilance device
TAVREL_DOC(vigilance, "", "", "", "any value but 0 switches the vigilance device on")
TAVREL_DOC(vigilancelamp, "", "", "vigilance!=0", "panel index of the vigilance lamp")
TAVREL_DOC(vigilancealarm, "", "", "vigilance!=0", "sound index of the vigilance alarm")
TAVREL_DOC(vigilancekey, "", "", "vigilance!=0", "key that resets the vigilance device")
TAVREL_DOC(vigilanceinterval, "", "", "vigilance!=0", "ms without driver activity before the lamp lights, one value per power notch from notch 0")
TAVREL_DOC(vigilancedelay1, "", "", "vigilance!=0", "ms from lamp to alarm")
TAVREL_DOC(vigilancedelay2, "", "", "vigilance!=0", "ms from alarm to emergency brake")
TAVREL_DOC(independentvigilance, "", "", "vigilance!=0", "0: any key, handle move or the horn counts as activity; any other value: only the vigilance key")
TAVREL_DOC(vigilanceinactivespeed, "", "", "vigilance!=0", "km/h above which the device watches; -2: watches while the reverser is not neutral")
TAVREL_DOC(vigilancecancellable, "", "0 1", "vigilance!=0", "1: the vigilance key releases the brake while moving; 0: only at a standstill")
TAVREL_DOC(vigilanceautorelease, "", "0 1", "vigilance!=0", "1: the brake releases by itself at a standstill")
// power supply gaps
TAVREL_DOC(powergapbehaviour, "", "0 1 2 3", "", "power gaps: 0 ignored, 1 power in proportion, 2 any pickup cuts power, 3 all pickups cut power")
TAVREL_DOC(powerpickuppoints, "", "", "powergapbehaviour!=0", "metres behind the train's reported location of each pickup, one value per pickup")
TAVREL_DOC(powerindicator, "", "", "powergapbehaviour!=0", "panel index of the power lamp (1 power available)")
// doors
TAVREL_DOC(doorpowerlock, "", "0 1", "", "1: power is held off while the doors are open")
TAVREL_DOC(doorapplybrake, "", "0 1 2", "", "while the doors are open the brake is held: 1 at full service, 2 at emergency")
// handle interlocks
TAVREL_DOC(tractioninterlock, "", "0 1", "", "1: a brake application cuts power until the power handle goes to or from notch 0")
TAVREL_DOC(neutralrvrbrake, "", "0 1 2", "", "brake while the reverser is in neutral: 1 full service, 2 emergency")
TAVREL_DOC(reversercontrol, "", "0 1 2", "", "1: no reverser move out of neutral while moving; 2: a move while moving locks it in neutral")
// host interface
TAVREL_DOC(reverserindex, "", "", "", "panel index showing the driver's reverser position")
// handle interlocks
TAVREL_DOC(effectivervrindex, "", "", "", "panel index showing the effective reverser: 0 neutral, 1 forward, 2 reverse")
// power-off reminder
TAVREL_DOC(reminderindicator, "", "", "", "panel index of the power-off reminder lamp")
TAVREL_DOC(reminderkey, "", "", "", "key that sets and clears the power-off reminder")
// wipers and rain
TAVREL_DOC(wiperindex, "", "", "", "panel index of the wiper position (0 to 100); -1 switches the wiper off")
TAVREL_DOC(wiperrate, "", "", "wiperindex!=-1", "ms for one sweep from one end to the other")
TAVREL_DOC(wiperholdposition, "", "", "wiperindex!=-1", "rest position of the wiper, 0 to 100")
TAVREL_DOC(wiperdelay, "", "", "wiperindex!=-1", "ms pause at the rest position in intermittent mode; 0: no intermittent mode")
TAVREL_DOC(wiperonkey, "", "", "wiperindex!=-1", "key that steps the wiper mode up")
TAVREL_DOC(wiperoffkey, "", "", "wiperindex!=-1", "key that steps the wiper mode down")
TAVREL_DOC(wipersound, "n", "", "wiperindex!=-1", "sound index played at each sweep; with any second value also at each reversal")
TAVREL_DOC(dropstartindex, "", "", "numberofdrops>0", "panel index of the first rain drop spot")
TAVREL_DOC(numberofdrops, "", "", "", "number of drop spots at consecutive panel indices (0 to 256); 0 switches rain off")
TAVREL_DOC(dropsound, "n", "", "numberofdrops>0", "sound index played for each drop; optional count of variants at the following indices")
// travel meter
TAVREL_DOC(travelmetermode, "", "", "", "-1 travel meter off, 1 miles, any other value kilometres")
TAVREL_DOC(travelmeter100, "", "", "travelmetermode!=-1", "panel index of the distance in hundreds")
TAVREL_DOC(travelmeter10, "", "", "travelmetermode!=-1", "panel index of the distance in tens")
TAVREL_DOC(travelmeter1, "", "", "travelmetermode!=-1", "panel index of the distance in ones")
TAVREL_DOC(travelmeter01, "", "", "travelmetermode!=-1", "panel index of the distance in tenths")
TAVREL_DOC(travelmeter001, "", "", "travelmetermode!=-1", "panel index of the distance in hundredths")
// traction frame
TAVREL_DOC(traction, "", "0 1 2", "", "engine model: 0 none, 1 steam locomotive, 2 diesel engine")
TAVREL_DOC(automatic, "", "", "traction=1|2", "key that switches automatic mode (gearbox, or cutoff and injector)")
TAVREL_DOC(automaticindicator, "", "", "traction=1|2", "panel index of the automatic mode lamp")
TAVREL_DOC(ammeter, "", "", "", "panel index of the ammeter")
TAVREL_DOC(ammetervalues, "", "", "ammeter!=-1", "ammeter reading for effective power notch 0, 1, 2, ...")
// fuel (diesel and steam)
TAVREL_DOC(fuelconsumption, "", "", "traction=2", "fuel used per second at power notch 0, 1, 2, ...; a first value of 0 or less: no consumption")
TAVREL_DOC(fuelcapacity, "", "", "traction=1|2", "capacity of the fuel tank or the tender")
TAVREL_DOC(fuelstartamount, "", "", "traction=1|2", "fuel or tender water at the start")
TAVREL_DOC(fuelfillspeed, "", "", "traction=1|2", "fuel or water added per second in a refuelling zone")
TAVREL_DOC(fuelindicator, "n", "", "traction=1|2", "panel index of the fuel gauge; optional low-fuel percentage that makes it a lamp")
// diesel gearbox
TAVREL_DOC(gearratios, "", "", "traction=2", "engine speed per km/h of gear 1, 2, ...; the number of values is the number of gears")
TAVREL_DOC(gearfadeinrange, "", "", "traction=2", "per gear: engine speed up to which the power fades in")
TAVREL_DOC(gearfadeoutrange, "", "", "traction=2", "per gear: width of the band below top engine speed in which the power fades out")
TAVREL_DOC(gearindicator, "", "", "traction=2", "panel index of the engaged gear (0 neutral)")
TAVREL_DOC(gearupkey, "", "", "traction=2", "key that changes gear up")
TAVREL_DOC(geardownkey, "", "", "traction=2", "key that changes gear down")
TAVREL_DOC(gearchangesound, "s", "", "traction=2", "sound index played on a change up; optional sound index for a change down")
TAVREL_DOC(tachometer, "", "", "traction=2", "panel index of the engine speed (0 to 1000)")
// heating and overheat
TAVREL_DOC(heatingpart, "", "0 1 2", "", "what heats the engine: 1 the power notch, 2 the diesel engine's load; 0 nothing")
TAVREL_DOC(heatingrate, "", "", "heatingpart=1|2", "temperature change per second, per power notch or load step")
TAVREL_DOC(overheatwarn, "", "", "heatingpart=1|2", "temperature at which the overheat lamp and alarm come on")
TAVREL_DOC(overheat, "", "", "heatingpart=1|2", "temperature at which the engine cuts out when overheatresult is 1")
TAVREL_DOC(overheatresult, "", "0 1", "heatingpart=1|2", "1: reaching overheat cuts traction power")
TAVREL_DOC(thermometer, "", "", "heatingpart=1|2", "panel index of the engine temperature")
TAVREL_DOC(overheatindicator, "", "", "heatingpart=1|2", "panel index of the overheat lamp")
TAVREL_DOC(overheatalarm, "", "", "heatingpart=1|2", "sound index of the overheat alarm")
// steam locomotive
TAVREL_DOC(cutoffmax, "", "", "traction=1", "highest cutoff, percent (full forward)")
TAVREL_DOC(cutoffmin, "", "", "traction=1", "lowest cutoff, percent (full backward)")
TAVREL_DOC(cutoffineffective, "", "", "traction=1", "half-width of the cutoff band around 0 that gives no traction")
TAVREL_DOC(cutoffratiobase, "", "", "traction=1", "km/h up to which the ideal cutoff is full")
TAVREL_DOC(cutoffratio, "", "", "traction=1", "fall of the ideal cutoff above that speed, tenths of a percent per km/h")
TAVREL_DOC(cutoffdeviation, "", "", "traction=1", "percent from the ideal cutoff that costs one power notch; 0: never any traction")
TAVREL_DOC(cutoffincreasekey, "", "", "traction=1", "key that raises the cutoff")
TAVREL_DOC(cutoffdecreasekey, "", "", "traction=1", "key that lowers the cutoff")
TAVREL_DOC(cutoffchangespeed, "", "", "traction=1", "ms between two cutoff steps")
TAVREL_DOC(cutoffindicator, "", "", "traction=1", "panel index of the cutoff")
TAVREL_DOC(regulatorpressureuse, "", "", "traction=1", "pressure used per second at full regulator and cutoff")
TAVREL_DOC(boilermaxpressure, "", "", "traction=1", "working pressure: start, full power, safety valve closing")
TAVREL_DOC(boilerminpressure, "", "", "traction=1", "pressure at and below which no power is allowed")
TAVREL_DOC(boilerblowoffpressure, "", "", "traction=1", "pressure above which the safety valve opens")
TAVREL_DOC(boilerpressureindicator, "", "", "traction=1", "panel index of the boiler pressure")
TAVREL_DOC(boilermaxwaterlevel, "", "", "traction=1", "full boiler water level, also the start level")
TAVREL_DOC(boilerwatertosteamrate, "", "", "traction=1", "water boiled into pressure per minute")
TAVREL_DOC(boilerwaterlevelindicator, "", "", "traction=1", "panel index of the boiler water level")
TAVREL_DOC(injectorrate, "", "", "traction=1", "water moved from tender to boiler per second of feed")
TAVREL_DOC(injectorindicator, "", "", "traction=1", "panel index of the injector lamp")
TAVREL_DOC(injectortogglekey, "", "", "traction=1", "key that switches the injector on and off")
// doors and horn lamps
TAVREL_DOC(doorindicator, "p", "", "", "panel index of the first door lamp; optional panel index of the second")
TAVREL_DOC(klaxonindicator, "tt", "", "", "panel index of the horn lamp, then its lit time in ms for horn 0, then for horn 1")
// diesel gearbox
TAVREL_DOC(gearloopsound, "n", "", "traction=2", "sound index of the engine loop; second value: ms pause after a gear change")
// fuel
TAVREL_DOC(fuelfillindicator, "", "", "traction=1|2", "panel index of the refuelling lamp")
// custom lamps
TAVREL_DOC(customindicators, "p*", "", "", "pairs of key and panel index: each key toggles its lamp")
// wipers
TAVREL_DOC(wiperindicator, "", "", "wiperindex!=-1", "panel index of the wiper mode")
// PZB90
TAVREL_DOC(pzb90, "", "0 1", "", "1 switches PZB90 on")
TAVREL_DOC(pzb90bluelamp, "t", "", "pzb90=1", "panel index of the blue PZB lamp; optional flash interval in ms")
TAVREL_DOC(pzb90yellowlamp, "", "", "pzb90=1", "panel index of the yellow PZB lamp")
TAVREL_DOC(pzb90redlamp, "", "", "pzb90=1", "panel index of the red PZB lamp")
TAVREL_DOC(pzb90key, "", "", "pzb90=1", "key that acknowledges PZB")
TAVREL_DOC(pzb90sound, "", "", "pzb90=1", "sound index of the PZB sound")
// speed selector
TAVREL_DOC(speedselectorkey, "", "", "", "key held to apply power with the speed selector; -1: no speed selector")
TAVREL_DOC(speedselectorspeeds, "", "", "speedselectorkey!=-1", "km/h selected by power notch 0, 1, 2, ...")
// record of a drive
TAVREL_DOC(record, "", "0 1", "", "1: write every call of the simulator and the plug-in's answers into Tavrel.rec beside the plug-in, for tavrel replay")
TAVREL_DOC(recordlimit, "", "", "record=1", "MiB at which the record stops (the train runs on)")
#endif  // TAVREL_DOC

// TAVREL_SHOWS(name, shows): what the plug-in writes at a key's panel indices (the
// values, their range and unit, the states), or plays at its sound indices. Every
// key with a panel or sound index has a line; cabmode is noted in options.cpp.
#ifdef TAVREL_SHOWS
TAVREL_SHOWS(awsindicator, "0 dark, 1 shown (at the warning with awsindicatorappear=1, else after acknowledgement)")
TAVREL_SHOWS(awswarningsound, "horn: 0 (looping) from an AWS warning until acknowledged, then -10000 (stop)")
TAVREL_SHOWS(awsclearsound, "bell: 1 (once) at a clear AWS indication")
TAVREL_SHOWS(awsacknowledgekey, "second value: 1 while the acknowledge key is held, 0 after it is released")
TAVREL_SHOWS(tpwsindicator, "1 lit, 0 dark, while a TPWS brake demand stands; flashing with a second value (ms)")
TAVREL_SHOWS(tpwsindicator2, "1 lit, 0 dark, while a TPWS override runs; flashing with a second value (ms)")
TAVREL_SHOWS(tpwsindicator3, "1 during the full start-up test, 0 after it")
TAVREL_SHOWS(tpwswarningsound, "0 (looping) while a TPWS brake demand sounds, -10000 (stop)")
TAVREL_SHOWS(overspeedindicator, "1 on at or above warningspeed, 0 off at or below safespeed")
TAVREL_SHOWS(overspeedalarm, "0 (looping) at or above warningspeed, -10000 (stop) at or below safespeed")
TAVREL_SHOWS(vigilancelamp, "1 lit from the end of the interval until the driver acts, 0 dark")
TAVREL_SHOWS(vigilancealarm, "0 (looping) from vigilancedelay1 after the lamp until the driver acts, -10000 (stop)")
TAVREL_SHOWS(powerindicator, "1 power available, 0 cut by a gap")
TAVREL_SHOWS(reverserindex, "the driver's reverser lever: 0 neutral, 1 forward, 2 backward")
TAVREL_SHOWS(effectivervrindex, "the effective reverser: 0 neutral, 1 forward, 2 reverse")
TAVREL_SHOWS(reminderindicator, "1 reminder set, 0 clear")
TAVREL_SHOWS(wiperindex, "wiper position, 0 to 100 (one end to the other)")
TAVREL_SHOWS(wipersound, "1 (once) at the start of each sweep, and at each reversal with a second value")
TAVREL_SHOWS(dropstartindex, "each of numberofdrops spots from here: 1 wet, 0 dry (wiped)")
TAVREL_SHOWS(dropsound, "1 (once) for each drop, at dropsound plus a random variant below the second value")
TAVREL_SHOWS(travelmeter100, "distance in whole hundreds of km or miles (12345 m: 0); negative behind the start")
TAVREL_SHOWS(travelmeter10, "distance in whole tens of km or miles (123456 m: 12), not a single digit")
TAVREL_SHOWS(travelmeter1, "distance in whole km or miles (123456 m: 123), not a single digit")
TAVREL_SHOWS(travelmeter01, "distance in tenths of a km or mile (123456 m: 1234), not a single digit")
TAVREL_SHOWS(travelmeter001, "distance in hundredths of a km or mile (123456 m: 12345), not a single digit")
TAVREL_SHOWS(automaticindicator, "1 automatic mode on, 0 off")
TAVREL_SHOWS(ammeter, "the ammetervalues value at the effective power notch; 0 in neutral or while braking")
TAVREL_SHOWS(fuelindicator, "fuel (tender water) in the units of fuelcapacity, 0 up; with a low-fuel percentage: "
                            "1 at or below it, else 0")
TAVREL_SHOWS(gearindicator, "the engaged gear: 0 neutral, 1 to the number of gearratios values")
TAVREL_SHOWS(gearchangesound, "1 (once) at a change up; the second value's sound at a change down")
TAVREL_SHOWS(tachometer, "engine speed, 0 to 1000 (1000 is top speed: the gear's ratio times km/h, capped); "
                         "0 with an empty tank")
TAVREL_SHOWS(thermometer, "engine temperature, 0 or more, in the units of heatingrate (starts at 0)")
TAVREL_SHOWS(overheatindicator, "1 at or above overheatwarn, else 0")
TAVREL_SHOWS(overheatalarm, "0 (looping) at or above overheatwarn, else -10000 (stop), at every heating step")
TAVREL_SHOWS(cutoffindicator, "cutoff, percent, cutoffmin to cutoffmax (negative backward; starts at 0)")
TAVREL_SHOWS(boilerpressureindicator, "boiler pressure, 0 up to a little above boilerblowoffpressure, in the units "
                                      "of boilermaxpressure")
TAVREL_SHOWS(boilerwaterlevelindicator, "boiler water level, 0 to boilermaxwaterlevel")
TAVREL_SHOWS(injectorindicator, "1 injector on, 0 off")
TAVREL_SHOWS(doorindicator, "1 while the doors are open on the lamp's side (first lamp: side -1, second: side 1; "
                            "side 2 both), else 0; the side comes from beacon 23")
TAVREL_SHOWS(klaxonindicator, "1 for the lit time after horn 0 or horn 1, then 0")
TAVREL_SHOWS(gearloopsound, "engine loop: -10000 (stop) at a gear change, 0 (looping) after the pause in a gear")
TAVREL_SHOWS(fuelfillindicator, "1 while refuelling at a standstill in a refuelling zone, else 0")
TAVREL_SHOWS(customindicators, "each lamp toggles at its key: 0 becomes 1, any other value 0")
TAVREL_SHOWS(wiperindicator, "wiper mode: 1 on a change from off to intermittent or from continuous down, "
                             "0 on a change to off; not written with wiperdelay=0")
TAVREL_SHOWS(pzb90bluelamp, "1 lit, steady or flashing with a second value (ms), while PZB supervises")
TAVREL_SHOWS(pzb90yellowlamp, "1 with the warning pattern (from a warning beacon until acknowledged), else 0")
TAVREL_SHOWS(pzb90redlamp, "1 while a PZB emergency brake is in force, else 0")
TAVREL_SHOWS(pzb90sound, "1 (once) for a warning and for the key, 0 (looping) during an emergency")
#endif  // TAVREL_SHOWS

// TAVREL_GAUGE(name): a panel key whose panel index takes values other than 0 and 1 (a
// reading, a position, a count). Every other panel key writes 0 and 1 alone, as a lamp
// does; a panel's pilot lamp lights only at exactly 1, so it suits those alone.
#ifdef TAVREL_GAUGE
TAVREL_GAUGE(reverserindex)
TAVREL_GAUGE(effectivervrindex)
TAVREL_GAUGE(wiperindex)
TAVREL_GAUGE(travelmeter100)
TAVREL_GAUGE(travelmeter10)
TAVREL_GAUGE(travelmeter1)
TAVREL_GAUGE(travelmeter01)
TAVREL_GAUGE(travelmeter001)
TAVREL_GAUGE(ammeter)
TAVREL_GAUGE(gearindicator)
TAVREL_GAUGE(tachometer)
TAVREL_GAUGE(thermometer)
TAVREL_GAUGE(cutoffindicator)
TAVREL_GAUGE(boilerpressureindicator)
TAVREL_GAUGE(boilerwaterlevelindicator)
#endif  // TAVREL_GAUGE
