#pragma once

// The recorded run of drawing_range_relayout_test.cpp: a heading per step,
// then one line per item of every drawing.

inline constexpr const char* kRecordedRelayout = R"(
# start
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(197.60 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(508.51 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(578.00 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(410.00 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(502.15 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(200.00 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(206 254 212 168) sbr=(206.00 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=380.00,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=380.00,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=380.00,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=380.00,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=380.00,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=380.00,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(620.00 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(500 98 152 220) sbr=(500.00 98.00 152.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=504.00,x2=630.00,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=504.00,x2=630.00,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=632.00,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=632.00,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=632.00,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=632.00,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=632.00,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(74.00 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(294.00 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(260.93 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(756.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(748.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(683.57 518 144.859 25.125) sbr=(683.57 518.00 144.86 25.13) time=2023-11-15 01:23 label=(685.57 520.00 140.86 21.13) line=(756.00 520.00 520.00)
# pan left
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 77 0.6) sbr=(193.20 208.00 646.80 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(183.20 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(77.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(77.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(183.20 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(38.50 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(506.60 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(77.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(38.50 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(506.60 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(183.20 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 77 0.6) sbr=(193.20 208.00 646.80 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(194.69 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(509.27 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(445.20 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(519.20 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(603.20 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(519.20 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(435.20 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(445.20 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(527.35 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(225.20 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(393.20 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(231.2 254 212 168) sbr=(231.20 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=235.20,x2=403.20,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=235.20,x2=403.20,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=235.20,x2=403.20,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=235.20,x2=403.20,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=235.20,x2=403.20,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=235.20,x2=403.20,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=405.20,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=405.20,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=405.20,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=405.20,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=405.20,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=405.20,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(519.20 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(645.20 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(525.2 98 152 220) sbr=(525.20 98.00 152.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=529.20,x2=655.20,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=529.20,x2=655.20,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=529.20,x2=655.20,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=529.20,x2=655.20,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=529.20,x2=655.20,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=657.20,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=657.20,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=657.20,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=657.20,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=657.20,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(99.20 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(519.20 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(319.20 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(286.13 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(781.20 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(773.64 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(697.141 518 144.859 25.125) sbr=(697.14 518.00 144.86 25.13) time=2023-11-15 01:23 label=(699.14 520.00 140.86 21.13) line=(769.57 520.00 520.00)
# pan back
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(197.60 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(508.51 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(578.00 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(410.00 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(502.15 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(200.00 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(206 254 212 168) sbr=(206.00 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=380.00,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=380.00,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=380.00,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=380.00,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=380.00,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=380.00,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(620.00 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(500 98 152 220) sbr=(500.00 98.00 152.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=504.00,x2=630.00,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=504.00,x2=630.00,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=632.00,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=632.00,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=632.00,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=632.00,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=632.00,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(74.00 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(294.00 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(260.93 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(756.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(748.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(683.57 518 144.859 25.125) sbr=(683.57 518.00 144.86 25.13) time=2023-11-15 01:23 label=(685.57 520.00 140.86 21.13) line=(756.00 520.00 520.00)
# pan right
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 95 0.6) sbr=(42.00 208.00 798.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(32.00 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(95.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(95.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(32.00 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(47.50 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(431.00 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(95.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(47.50 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(431.00 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(32.00 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 95 0.6) sbr=(42.00 208.00 798.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(212.15 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(504.74 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(294.00 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(452.00 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(284.00 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(294.00 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(376.15 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(74.00 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(242.00 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(80 254 212 168) sbr=(80.00 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=252.00,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=252.00,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=252.00,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=252.00,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=252.00,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=252.00,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=254.00,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=254.00,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=254.00,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=254.00,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=254.00,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=254.00,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(374 98 152 220) sbr=(374.00 98.00 152.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=378.00,x2=504.00,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=378.00,x2=504.00,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=378.00,x2=504.00,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=378.00,x2=504.00,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=378.00,x2=504.00,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=506.00,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=506.00,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=506.00,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=506.00,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=506.00,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(-52.00 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(168.00 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(134.93 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(630.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(622.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(557.57 518 144.859 25.125) sbr=(557.57 518.00 144.86 25.13) time=2023-11-15 01:23 label=(559.57 520.00 140.86 21.13) line=(630.00 520.00 520.00)
# line out
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 55 0.6) sbr=(378.00 208.00 462.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(55.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(55.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(27.50 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(599.00 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(55.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(27.50 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(599.00 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 55 0.6) sbr=(378.00 208.00 462.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(173.35 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(514.82 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(630.00 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(704.00 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(788.00 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(704.00 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(620.00 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(630.00 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(712.15 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(410.00 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(578.00 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(416 254 212 168) sbr=(416.00 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=420.00,x2=588.00,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=420.00,x2=588.00,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=420.00,x2=588.00,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=420.00,x2=588.00,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=420.00,x2=588.00,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=420.00,x2=588.00,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=590.00,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=590.00,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=590.00,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=590.00,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=590.00,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=590.00,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(704.00 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(710 98 134 220) sbr=(710.00 98.00 134.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=714.00,x2=840.00,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=714.00,x2=840.00,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=714.00,x2=840.00,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=714.00,x2=840.00,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=714.00,x2=840.00,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=820.91,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=826.00,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=826.00,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=826.00,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=826.00,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(284.00 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(704.00 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(504.00 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(470.93 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(966.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(958.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) time=2023-11-15 01:23 label=(0.00 0.00 0.00 0.00) line=(0.00 0.00 0.00)
# line back
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(197.60 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(508.51 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(578.00 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(410.00 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(502.15 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(200.00 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(206 254 212 168) sbr=(206.00 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=380.00,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=380.00,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=380.00,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=380.00,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=380.00,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=380.00,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(620.00 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(500 98 152 220) sbr=(500.00 98.00 152.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=504.00,x2=630.00,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=504.00,x2=630.00,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=632.00,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=632.00,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=632.00,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=632.00,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=632.00,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(74.00 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(294.00 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(260.93 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(756.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(748.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(683.57 518 144.859 25.125) sbr=(683.57 518.00 144.86 25.13) time=2023-11-15 01:23 label=(685.57 520.00 140.86 21.13) line=(756.00 520.00 520.00)
# zoom
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 50 0.6) sbr=(0.00 208.00 840.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(-10.00 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(50.00 0.00) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(50.00 0.60) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(-10.00 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(25.00 0.00) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(410.00 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(50.00 0.30) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(25.00 0.60) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(410.00 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(-10.00 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 50 0.6) sbr=(0.00 208.00 840.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(168.50 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(192.15 -2200.25 622.65 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(504.00 286.00 336.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(662.00 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(830.00 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(662.00 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(494.00 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(504.00 286.00 336.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(668.31 293.82 485.10 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(74.00 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(410.00 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(80 254 380 168) sbr=(80.00 254.00 380.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=420.00,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=420.00,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=420.00,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=420.00,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=420.00,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=84.00,x2=420.00,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=422.00,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=422.00,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=422.00,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=422.00,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=422.00,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=422.00,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(662.00 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(914.00 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(668 98 176 220) sbr=(668.00 98.00 176.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=672.00,x2=840.00,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=672.00,x2=840.00,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=672.00,x2=840.00,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=672.00,x2=840.00,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=672.00,x2=840.00,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=820.91,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=826.00,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=826.00,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=826.00,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=826.00,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(-178.00 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-0.595238 -0.0384615 1.19048 0.0769231) sbr=(662.00 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-17.20 pos=(252.00 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(217.43 236.56 69.15 36.48) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(1176.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(1168.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) time=2023-11-15 01:23 label=(0.00 0.00 0.00 0.00) line=(0.00 0.00 0.00)
# prices up
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 598.00 672.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 744.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 744.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 588.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 588.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 744.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 666.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 588.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 666.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 598.00 672.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(197.60 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(508.51 -1810.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 676.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 796.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(578.00 731.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 666.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(410.00 731.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 676.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(502.15 683.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(200.00 796.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 640.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) lines=[] labels=[]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 650.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 642.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 572.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 564.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 640.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(620.00 692.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(500 488 145 12) sbr=(500.00 488.00 145.00 12.00) lines=[{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=494.00,y2=494.00}] labels=[{color=#22c55e,font_size=8.00,text=3,x=632.00,y=494.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(74.00 770.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 510.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(294.00 644.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(260.93 619.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(756.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(748.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(683.57 518 144.859 25.125) sbr=(683.57 518.00 144.86 25.13) time=2023-11-15 01:23 label=(685.57 520.00 140.86 21.13) line=(756.00 520.00 520.00)
# prices back
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(158.00 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80 0.6) sbr=(168.00 208.00 672.00 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(197.60 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(508.51 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(578.00 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(410.00 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(420.00 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(502.15 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(200.00 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(368.00 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(206 254 212 168) sbr=(206.00 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=210.00,x2=378.00,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=380.00,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=380.00,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=380.00,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=380.00,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=380.00,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=380.00,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(620.00 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(500 98 152 220) sbr=(500.00 98.00 152.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=504.00,x2=630.00,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=504.00,x2=630.00,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=504.00,x2=630.00,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=632.00,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=632.00,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=632.00,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=632.00,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=632.00,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(74.00 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(494.00 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(294.00 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(260.93 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(756.00 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(748.44 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(683.57 518 144.859 25.125) sbr=(683.57 518.00 144.86 25.13) time=2023-11-15 01:23 label=(685.57 520.00 140.86 21.13) line=(756.00 520.00 520.00)
# fraction
b[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80.37 0.6) sbr=(164.89 208.00 675.11 156.00)
b[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(154.89 354.00 20.00 20.00)
b[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.37 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 354.00 20.00 20.00)
b[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.37 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 198.00 20.00 20.00)
b[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(154.89 198.00 20.00 20.00)
b[0].5 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.19 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(492.45 354.00 20.00 20.00)
b[0].6 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(80.37 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(830.00 276.00 20.00 20.00)
b[0].7 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(40.19 0.60) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(492.45 198.00 20.00 20.00)
b[0].8 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.30) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(154.89 276.00 20.00 20.00)
b[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 80.37 0.6) sbr=(164.89 208.00 675.11 156.00)
b[2] orvanta::canvas::TextItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(197.96 9.90) br=(-37.0625 -9.5625 37.0625 19.125) sbr=(508.42 -2200.25 311.32 4972.50) text=Zone
c[0].0  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(416.89 286.00 168.00 130.00)
c[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(490.89 406.00 20.00 20.00)
c[0].2 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(20.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(574.89 341.00 20.00 20.00)
c[0].3 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(10.00 0.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(490.89 276.00 20.00 20.00)
c[0].4 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(0.00 0.25) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(406.89 341.00 20.00 20.00)
c[1]  vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 20 0.5) sbr=(416.89 286.00 168.00 130.00)
c[2] orvanta::canvas::TextItem vis=1 z=90.25 op=1.00 rot=0.00 pos=(159.78 9.87) br=(0 -19.125 28.875 19.125) sbr=(499.04 293.82 242.55 4972.50) text=Circ
f[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(125.00 9.40) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(196.89 406.00 20.00 20.00)
f[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(145.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(364.89 250.00 20.00 20.00)
f[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(202.892 254 212 168) sbr=(202.89 254.00 212.00 168.00) lines=[{color=#d4af37,dash=[],width=1.00,x1=206.89,x2=374.89,y1=260.00,y2=260.00},{color=#d4af37,dash=[],width=1.00,x1=206.89,x2=374.89,y1=296.82,y2=296.82},{color=#d4af37,dash=[],width=1.00,x1=206.89,x2=374.89,y1=319.59,y2=319.59},{color=#d4af37,dash=[],width=1.00,x1=206.89,x2=374.89,y1=338.00,y2=338.00},{color=#d4af37,dash=[],width=1.00,x1=206.89,x2=374.89,y1=356.41,y2=356.41},{color=#d4af37,dash=[],width=1.00,x1=206.89,x2=374.89,y1=416.00,y2=416.00}] labels=[{color=#d4af37,font_size=8.00,text=0,x=376.89,y=260.00},{color=#d4af37,font_size=8.00,text=0.236,x=376.89,y=296.82},{color=#d4af37,font_size=8.00,text=0.382,x=376.89,y=319.59},{color=#d4af37,font_size=8.00,text=0.5,x=376.89,y=338.00},{color=#d4af37,font_size=8.00,text=0.618,x=376.89,y=356.41},{color=#d4af37,font_size=8.00,text=1,x=376.89,y=416.00}]
h[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 260.00) br=(-54.4219 -7.5625 54.4219 15.125) sbr=(768.78 252.44 54.42 15.13) text=LEVEL anchor=(1.00 0.50)
h[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.00
hi[1] orvanta::LastPriceOverlayItem vis=0 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(0 0 0 0) sbr=(0.00 0.00 0.00 0.00) price=11.50
r[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=0.00 pos=(823.20 182.00) br=(-19.5313 -7.5625 39.0625 15.125) sbr=(803.67 174.44 39.06 15.13) text=RAY anchor=(0.50 0.50)
r[2] orvanta::LastPriceOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(838 -2 64 524) sbr=(838.00 -2.00 64.00 524.00) price=10.30
rr[0].0 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.00) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(490.89 250.00 20.00 20.00)
rr[0].1 orvanta::canvas::RoiHandle vis=0 z=1.00 op=1.00 rot=0.00 pos=(175.00 9.80) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(616.89 302.00 20.00 20.00)
rr[1] orvanta::LevelBandOverlayItem vis=1 z=90.01 op=1.00 rot=0.00 pos=(0.00 0.00) br=(496.892 98 152 220) sbr=(496.89 98.00 152.00 220.00) lines=[{color=#ef4444,dash=[],width=1.00,x1=500.89,x2=626.89,y1=312.00,y2=312.00},{color=#d4af37,dash=[],width=1.00,x1=500.89,x2=626.89,y1=260.00,y2=260.00},{color=#22c55e,dash=[],width=1.00,x1=500.89,x2=626.89,y1=208.00,y2=208.00},{color=#22c55e,dash=[],width=1.00,x1=500.89,x2=626.89,y1=156.00,y2=156.00},{color=#22c55e,dash=[],width=1.00,x1=500.89,x2=626.89,y1=104.00,y2=104.00}] labels=[{color=#ef4444,font_size=8.00,text=SL,x=628.89,y=312.00},{color=#d4af37,font_size=8.00,text=E,x=628.89,y=260.00},{color=#22c55e,font_size=8.00,text=1,x=628.89,y=208.00},{color=#22c55e,font_size=8.00,text=2,x=628.89,y=156.00},{color=#22c55e,font_size=8.00,text=3,x=628.89,y=104.00}]
t[0].0 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(110.00 9.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(70.89 380.00 20.00 20.00)
t[0].1 orvanta::canvas::RoiHandle vis=1 z=1.00 op=1.00 rot=0.00 pos=(160.00 10.50) br=(-1.19048 -0.0384615 2.38095 0.0769231) sbr=(490.89 120.00 20.00 20.00)
t[1] orvanta::AnnotationLabelItem vis=1 z=124.00 op=1.00 rot=-31.76 pos=(290.89 254.80) br=(-33.4922 -8.72656 66.9844 17.4531) sbr=(257.82 229.75 66.14 50.10) text=TREND anchor=(0.50 0.50)
v[1] orvanta::AnnotationLabelItem vis=1 z=118.00 op=1.00 rot=90.00 pos=(752.89 20.80) br=(-15.9766 -7.5625 31.9531 15.125) sbr=(745.33 4.82 15.13 31.95) text=VL anchor=(0.50 0.50)
v[2] orvanta::TimeAxisOverlayItem vis=1 z=210.00 op=1.00 rot=0.00 pos=(0.00 0.00) br=(680.462 518 144.859 25.125) sbr=(680.46 518.00 144.86 25.13) time=2023-11-15 01:23 label=(682.46 520.00 140.86 21.13) line=(752.89 520.00 520.00)
)";
